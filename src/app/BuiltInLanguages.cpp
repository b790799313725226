// The two language tables built into the program, written out as
// "language_eng.ini" and "language_ch.ini" when no language file matches, and
// asked for the texts such a file written by an earlier version lacks.

#include <QByteArray>

#include "app/Language.h"

namespace {

// One text in both built-in languages. Render and BuiltInText take a pointer to one of the text
// members, so one loop serves either language and a row cannot exist in one of them alone. The
// strings are UTF-8: Render copies their bytes unchanged into the file and BuiltInText decodes
// them with fromUtf8. A new row needs no other change here: fresh files include it, and an older
// built-in file that lacks the key gets it through Language::Lookup.
struct Entry {
    // The name before the "=" in the file, so it must not contain "=" itself. Dialog keys have to
    // match what Language::DialogTitle and ControlText put together: dialog 216 with control 1049
    // asks for "IDD216_1049". If a key stood in two rows, Render would write both, but BuiltInText
    // would return the first.
    const char* key;
    // Written without escaping, so a real line break here would split the entry over two lines of
    // the file. A break is therefore spelled as a backslash and an n ("\\n" in the source), which
    // Language::Lookup turns into a newline whether the text came from the file or from this
    // table.
    const char* english;
    // Must use the same %1 and %2 as the English text, since a caller fills in the same values for
    // either language. Their order may differ: IDS_EVIDENCE_VERIFYBAD names %1 first in English
    // and %2 first in Chinese.
    const char* chinese;
};

// clang-format off
const Entry kTable[] = {
    {"IDS_TIPS_CLOSE", "Close", "关闭"},
    {"IDS_TIPS_SeleteDirectory_rec", "Please selete path of video file", "请选择录像文件路径"},
    {"IDS_TIPS_SeleteDirectory_pic", "Please selete output directoy of photos", "请选择图片输出目录"},
    {"IDS_TIPS_PathFileExists", "File no Exists or removed", "文件不存在或已被移除"},
    {"IDS_TIPS_PathNotFound", "Cannot open %1: it does not exist.", "无法打开 %1：路径不存在。"},
    {"IDS_TIPS_CannotPlay", "Cannot play %1: %2.", "无法播放 %1：%2。"},
    {"IDS_TIPS_FileDamaged", "the file is damaged or is not a recording", "文件已损坏或不是录像"},
    {"IDS_TIPS_NoDecodablePictures", "its pictures are in a format the player cannot decode", "其图像格式无法解码"},
    {"IDS_TIPS_NoPictures", "it holds no pictures", "不含图像"},
    {"IDS_TIPS_FilesSkipped", "%1 files skipped (click for the list)", "跳过 %1 个文件（点击查看列表）"},
    {"IDS_TIPS_SoundLost", "The sound server does not answer: playing goes on without sound, and the sound comes back by itself when the server does.", "声音服务器没有响应：播放继续但没有声音，服务器恢复后声音会自动恢复。"},
    {"IDS_TIPS_SnapshotSaved", "Snapshot saved: %1 (click to open its folder)", "抓图已保存：%1（点击打开所在文件夹）"},
    {"IDS_TIPS_SnapshotFailed", "Snapshot not saved: %1: %2", "抓图未保存：%1：%2"},
    {"IDS_TIPS_NoSnapshotPicture", "No picture to save: the window shows no video", "没有可保存的图像：窗口没有视频"},
    {"IDS_TIPS_NotARecording", "Cannot open %1: it is not a recording or a video file.", "无法打开 %1：不是录像或视频文件。"},
    {"IDS_TIPS_VIDEOSPEED", "play speed", "播放速度"},
    {"IDS_TIPS_SOUNDBUTTON", "Volume Control", "音量控制"},
    {"IDS_TIPS_BUTTONSTOP", "stop", "停止"},
    {"IDS_TIPS_BUTTONPUSH", "Backward/Pause", "倒放/暂停"},
    {"IDS_TIPS_BUTTONPLAY", "play/Pause", "播放/暂停"},
    {"IDS_TIPS_BUTTONSTEP", "step", "单帧"},
    {"IDS_TIPS_BUTTONSSECOND", "second play", "秒播"},
    {"IDS_TIPS_BUTTONSINGLEWIN", "single window", "单窗口"},
    {"IDS_TIPS_BUTTONFOURWIN", "four windows", "四窗口"},
    {"IDS_TIPS_BUTTONEIGHTWIN", "eight windows", "八窗口"},
    {"IDS_TIPS_BUTTONNINEWIN", "nine windows", "九窗口"},
    {"IDS_TIPS_BUTTONTWELVEWIN", "twelve windows", "十二窗口"},
    {"IDS_TIPS_BUTTONLASTPAGE", "previous page", "上一页"},
    {"IDS_TIPS_BUTTONNEXTPAGE", "next page", "下一页"},
    {"IDS_TIPS_BUTTONFULLSCREEN", "full screen", "全屏"},
    {"IDS_TIPS_BUTTONSNAPSHOT", "snapshot", "抓图"},
    {"IDS_TIPS_BUTTONSETTING", "setting", "设置"},
    {"IDS_TIPS_BUTTONOPENFOLDER", "open video folder", "打开录像文件夹"},
    {"IDS_TIPS_NeedMoreCutPiot", "Need more cut poit", "需要更多剪切点"},
    {"IDS_TIPS_NoBackupFile", "No recording to back up", "没有可备份的录像"},
    {"IDS_AUDIO_NOT_USED", "No mute control for the sound device", "音频设备没有静音控制"},
    {"IDS_LIST_DATA", "Data", "日期"},
    {"IDS_LIST_TIME", "Time", "时间"},
    {"IDS_LIST_DURATION", "Duration", "时长"},
    {"IDS_LIST_CHANNEL", "Channel", "通道"},
    {"IDS_LIST_STATUS", "RecType", "录像类型"},
    {"IDS_LIST_PATH", "Path", "路径"},
    {"IDS_LIST_RECMANUAL", "Manual", "手动"},
    {"IDS_LIST_RECTIME", "timing", "定时"},
    {"IDS_LIST_RECMOV", "Move", "移动"},
    {"IDS_LIST_RECALARM", "Alarm", "报警"},
    {"IDS_BUTTON_STARTREC", "StartRec", "开始录像"},
    {"IDS_BUTTON_STOPREC", "StopRec", "停止录像"},
    {"IDS_RecTpyeSearch_All", "All", "全部"},
    // Map tiles and car labels.
    {"IDS_MAP_FITROUTE", "Fit route", "显示全部轨迹"},
    {"IDS_MAP_FITROUTE_TIP", "Zoom to the whole route", "缩放到整条轨迹"},
    {"IDS_MAP_TILES_MISSING", "Map tiles: %1 does not exist", "地图瓦片：%1 不存在"},
    {"IDS_MAP_TILES_UNREADABLE", "Map tiles: %1 cannot be read", "地图瓦片：无法读取 %1"},
    {"IDS_MAP_TILES_NOTTILES", "Map tiles: %1 is neither an MBTiles file nor a folder of z/x/y tiles", "地图瓦片：%1 既不是 MBTiles 文件，也不是 z/x/y 瓦片文件夹"},
    {"IDS_MAP_TILES_VECTOR", "Map tiles: %1 holds vector tiles, which cannot be drawn", "地图瓦片：%1 是矢量瓦片，无法显示"},
    {"IDS_TIPS_UnknownCodePage", "Unknown code page: %1", "未知的代码页：%1"},
    {"IDS_TIPS_SelectTileFile", "Please select an MBTiles file of map tiles", "请选择地图瓦片的 MBTiles 文件"},
    {"IDS_TIPS_SelectTileFolder", "Please select a folder of map tiles (zoom/x/y)", "请选择地图瓦片文件夹（缩放级别/x/y）"},
    // Search panel.
    {"IDD211_1031", "Search", "搜索"},
    {"IDD211_1032", "Back up", "备份"},
    {"IDD211_1037", "StartTime", "开始时间"},
    {"IDD211_1038", "EndTime", "结束时间"},
    {"IDD211_1039", "Manual", "手动"},
    {"IDD211_1040", "Timing", "定时"},
    {"IDD211_1041", "Motion", "移动"},
    {"IDD211_1042", "Alarm", "报警"},
    {"IDD211_1046", "CarNum", "车牌号"},
    {"IDD211_1048", "RecType", "录像类型"},
    {"IDD206_1026", "Play", "播放"},
    {"IDD206_1028", "Stop", "停止"},
    {"IDD206_1029", "Rec", "录像"},
    // Main window.
    {"IDD102_Title", "Monitor Client", "监控客户端"},
    {"IDD102_1020", "Language", "语言"},
    {"IDD102_1022", "Map", "地图"},
    {"IDD102_1062", "Video", "视频"},
    {"IDD102_1018", "OpenFile", "打开文件"},
    {"IDD102_1021", "Help", "帮助"},
    // About box.
    {"IDD100_Title", "About monitor client", "关于监控客户端"},
    {"IDD100_1021", "monitor, Version 2.0", "监控, 版本 2.0"},
    {"IDD100_1023", "Copyright (C) 2026", "版权所有 (C) 2026"},
    {"IDD100_1", "OK", "确定"},
    // Settings dialog.
    {"IDD216_Title", "Setting", "设置"},
    {"IDD216_1", "OK", "确定"},
    {"IDD216_2", "Cancel", "取消"},
    {"IDD216_1049", "Snapshot path", "抓图路径"},
    {"IDD216_1145", "Snapshot format", "抓图格式"},
    {"IDD216_1051", "Record path", "录像路径"},
    {"IDD216_1039", "Open map offset", "开启地图纠偏"},
    {"IDD216_1147", "Open the last folder at start", "启动时打开上次的文件夹"},
    {"IDD216_1040", "Enabled map track playback", "启用地图轨迹回放"},
    {"IDD216_1118", "Channel1", "通道1"},
    {"IDD216_1043", "Channel2", "通道2"},
    {"IDD216_1119", "Channel3", "通道3"},
    {"IDD216_1044", "Channel4", "通道4"},
    {"IDD216_1124", "Channel5", "通道5"},
    {"IDD216_1125", "Channel6", "通道6"},
    {"IDD216_1126", "Channel7", "通道7"},
    {"IDD216_1127", "Channel8", "通道8"},
    {"IDD216_1114", "Mirror", "镜像"},
    {"IDD216_1115", "Mirror", "镜像"},
    {"IDD216_1116", "Mirror", "镜像"},
    {"IDD216_1117", "Mirror", "镜像"},
    {"IDD216_1130", "Offline map tiles", "离线地图瓦片"},
    {"IDD216_1132", "File...", "文件..."},
    {"IDD216_1133", "Folder...", "文件夹..."},
    {"IDD216_1134", "Tile cache (MB)", "瓦片缓存 (MB)"},
    {"IDD216_1136", "Car label code page", "车牌编码"},
    {"IDD216_1055", "YUV path (fast)", "YUV 绘制（快速）"},
    {"IDD216_1056", "RGB path", "RGB 绘制"},
    // Map panel and sensor panel.
    {"IDD129_1059", "Clear line", "清除轨迹"},
    {"IDD176_1066", "G-sensor", "重力感应"},
    {"IDD176_1101", "G-sensor", "重力感应"},
    {"IDD176_1067", "Calendar", "日历"},
    {"IDD176_1102", "Calendar", "日历"},
    {"IDD176_1103", "SetCutPoint", "设置剪切点"},
    {"IDD176_1104", "DelCutPoint", "删除剪切点"},
    {"IDD176_1105", "SaveVideo", "保存视频"},
    // Property dialogs.
    {"IDD235_Title", "Property", "属性"},
    {"IDD235_1065", "File type:", "文件类型:"},
    {"IDD235_1067", "File size:", "文件大小:"},
    {"IDD235_1069", "Duration:", "时长:"},
    {"IDD235_1071", "Bitrate:", "码率:"},
    {"IDD235_1073", "File path:", "文件路径:"},
    {"IDD235_1059", "OK", "确定"},
    {"IDD235_1077", "Resolution:", "分辨率:"},
    {"IDD235_1079", "Bitrate:", "码率:"},
    {"IDD235_1081", "Frame rate:", "帧率:"},
    {"IDD235_1083", "Resolution:", "分辨率:"},
    {"IDD235_1085", "Bitrate:", "码率:"},
    {"IDD235_1087", "Frame rate:", "帧率:"},
    {"IDD235_1089", "Resolution:", "分辨率:"},
    {"IDD235_1091", "Bitrate:", "码率:"},
    {"IDD235_1093", "Frame rate:", "帧率:"},
    {"IDD235_1095", "Resolution:", "分辨率:"},
    {"IDD235_1097", "Bitrate:", "码率:"},
    {"IDD235_1099", "Frame rate:", "帧率:"},
    {"IDD235_1100", "Static", "Static"},
    {"IDD270_Title", "Property", "属性"},
    // Backup dialog.
    {"IDD247_Title", "Back up", "备份"},
    {"IDD247_1122", "Cancel", "取消"},
    {"IDD247_1123", "Ok", "确定"},
    // Evidence files.
    {"IDS_EVIDENCE_SIDECARS", "Write the track (GPX, CSV), an export record and SHA256SUMS",
     "同时写入轨迹 (GPX, CSV)、导出记录和 SHA256SUMS"},
    {"IDS_EVIDENCE_VERIFY", "Verify", "校验"},
    {"IDS_EVIDENCE_VERIFYTITLE", "Verify files", "校验文件"},
    {"IDS_EVIDENCE_VERIFYCHOOSE", "Select a backup or export folder to verify", "请选择要校验的备份或导出文件夹"},
    {"IDS_EVIDENCE_VERIFYING", "Checking files: %1 of %2", "正在校验文件: %1 / %2"},
    {"IDS_EVIDENCE_VERIFYOK", "All %1 files match SHA256SUMS.", "全部 %1 个文件与 SHA256SUMS 一致。"},
    {"IDS_EVIDENCE_VERIFYBAD", "%1 of %2 files do not match SHA256SUMS.", "%2 个文件中有 %1 个与 SHA256SUMS 不一致。"},
    {"IDS_EVIDENCE_VERIFYCANCELLED", "The check was cancelled.", "校验已取消。"},
    {"IDS_EVIDENCE_OK", "ok", "正确"},
    {"IDS_EVIDENCE_CHANGED", "changed", "已更改"},
    {"IDS_EVIDENCE_MISSING", "missing", "缺失"},
    {"IDS_EVIDENCE_UNREADABLE", "unreadable", "无法读取"},
    {"IDS_EVIDENCE_INVALID", "invalid line", "无效行"},
    {"IDS_EVIDENCE_FILE", "File", "文件"},
    {"IDS_EVIDENCE_RESULT", "Result", "结果"},
    {"IDS_EVIDENCE_CANCEL", "Cancel", "取消"},
    {"IDS_EVIDENCE_EXPORTTRACK", "Export track", "导出轨迹"},
    {"IDS_EVIDENCE_TRACKWRITTEN", "%1 track points written to %2", "已将 %1 个轨迹点写入 %2"},
    {"IDS_EVIDENCE_TRACKEMPTY", "The recording has no GPS records; %1 holds an empty track.", "该录像没有 GPS 记录; %1 中的轨迹为空。"},
    {"IDS_EVIDENCE_NORECORDING", "No recording is playing.", "没有正在播放的录像。"},
    {"IDS_EVIDENCE_TRACKWRITING", "Writing the track to %1...", "正在写入轨迹到 %1……"},
    // Clip export.
    {"IDS_EXPORT_RUNNING", "A clip export is running; wait for it or cancel it first.", "正在导出剪辑；请等待其完成或先取消。"},
    {"IDS_EXPORT_REPLACEONE", "%1\\nexists already. Replace it?", "%1\\n已存在。是否替换？"},
    {"IDS_EXPORT_REPLACEMANY", "%1\\nexist already. Replace them?", "%1\\n已存在。是否全部替换？"},
    {"IDS_EXPORT_SAVED", "Clip saved in %1: %2", "剪辑已保存到 %1：%2"},
    {"IDS_EXPORT_CANCELLED", "The clip export was cancelled; no clip was written.", "剪辑导出已取消；未写入任何剪辑。"},
    {"IDS_EXPORT_CLOSECANCELLED", "The clip export was cancelled when the program closed; no clip was written.", "程序关闭时剪辑导出已取消；未写入任何剪辑。"},
    {"IDS_EXPORT_FAILED", "The clip was not saved:\\n%1", "剪辑未保存：\\n%1"},
    {"IDS_EXPORT_CANCEL", "Cancel", "取消"},
};
// clang-format on

QByteArray Render(const char* name, const char* Entry::*text) {
    // The name written here is what Language::Files reads back and LoadLanguage compares with the
    // chosen language. [String] has to come after it, because every line that follows belongs to
    // that section. Lines end in CR LF, as in the default settings file.
    QByteArray out = QByteArray("[Setting]\r\nLanguage=") + name + "\r\n[String]\r\n";
    // Appends one "key=text" line for each row in table order; with &Entry::english the first is
    // "IDS_TIPS_CLOSE=Close". The key is wrapped in a QByteArray because two plain C strings
    // cannot be joined with "+".
    for (const Entry& e : kTable) out += QByteArray(e.key) + "=" + (e.*text) + "\r\n";
    return out;
}

}  // namespace

// Language::Lookup calls this when the current file exists but lacks a key under [String]. The
// file name alone, without its folder, picks the language: "language_ch.ini" with "IDS_TIPS_CLOSE"
// gives "关闭". A file under any other name gets nothing, so a missing text in a third language is
// not silently filled with English. The result still holds the backslash-n pairs and is not cut to
// length; Lookup does both afterwards.
std::optional<QString> BuiltInText(const QString& file_name, const QString& key) {
    // The name has to equal one of the two constants exactly, including case. These are the names
    // WriteBuiltInFiles uses, so a renamed copy of a built-in file counts as a foreign one.
    const char* Entry::*text = file_name == kEnglishFileName   ? &Entry::english
                               : file_name == kChineseFileName ? &Entry::chinese
                                                               : nullptr;
    // Has to come before the loop, because reading a row through a null member pointer is
    // undefined behaviour.
    if (!text) return std::nullopt;
    // Converted once, so that the loop compares bytes with the table's C strings instead of
    // building a QString for each row. The whole key must match: "IDD216_1" finds the "OK" button
    // and not "IDD216_1049", which begins the same way.
    const QByteArray wanted = key.toUtf8();
    // A linear search is enough here, since it runs just for keys the file does not hold. The
    // first matching row ends it.
    for (const Entry& e : kTable)
        if (wanted == e.key) return QString::fromUtf8(e.*text);
    // The key is in neither the file nor the table. GetText then answers "Not found", while
    // DialogTitle and ControlText return an empty string.
    return std::nullopt;
}

// The name "English" has to agree with the one LoadLanguage falls back to and with the default of
// setting::kLanguage. Otherwise the next start would find no file of the stored name and write
// both built-in files again.
QByteArray BuiltInEnglishFile() {
    return Render("English", &Entry::english);
}
// This file is listed under "中文", not "Chinese". ClipSavingFailedCaption and InvalidChannelMessage
// compare with the same name, so changing it here alone would turn their messages to English.
QByteArray BuiltInChineseFile() {
    return Render("中文", &Entry::chinese);
}
