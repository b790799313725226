/*
 * Turns calls from worker threads into JavaScript run on the page. LookUp asks the page which
 * functions exist and stores the answer in atomic flags, which start false, so nothing runs before
 * it. Call reads a flag on the caller's thread to avoid queuing useless work.
 */
#include "map/widgets/MapScriptBridge.h"

#include <QJsonDocument>
#include <QWebEnginePage>

MapScriptBridge::MapScriptBridge(QWebEnginePage* page, QObject* parent)
    : QObject(parent), page_(page) {}

void MapScriptBridge::Call(MapFunction function, const QJsonArray& args) {
    if (!present_[size_t(function)].load()) return;
    QMetaObject::invokeMethod(
        this, [this, function, args] { RunOnPage(function, args); }, Qt::QueuedConnection);
}

void MapScriptBridge::RunOnPage(MapFunction function, const QJsonArray& args) {
    // Checked again because the page may have gone, or Forget may have run, while the call waited
    // in the queue.
    if (!page_ || !present_[size_t(function)].load()) return;
    // The arguments travel as a JSON literal, so text from a recording stays data.
    const QString code =
        QStringLiteral("window['%1'].apply(null, %2);")
            .arg(QLatin1String(kMapFunctionNames[size_t(function)]),
                 QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
    page_->runJavaScript(code);
}

void MapScriptBridge::LookUp(std::function<void()> ready) {
    if (!page_) return;
    QJsonArray names;
    for (const char* name : kMapFunctionNames) names.append(QString::fromLatin1(name));
    const QString code =
        QStringLiteral("%1.map(function (n) { return typeof window[n] === 'function'; });")
            .arg(QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
    // The page answers later, perhaps after this object is destroyed.
    QPointer<MapScriptBridge> self(this);
    page_->runJavaScript(code, [self, ready = std::move(ready)](const QVariant& result) {
        if (!self) return;
        const QVariantList found = result.toList();
        // A short or empty result marks the remaining functions absent.
        for (size_t i = 0; i < self->present_.size(); ++i)
            self->present_[i].store(i < size_t(found.size()) && found[qsizetype(i)].toBool());
        ready();
    });
}

void MapScriptBridge::Forget() {
    for (auto& present : present_) present.store(false);
}
