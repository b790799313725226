// Keys of the online map services, one per page. Fill in your own key; a page
// whose service needs a key and has none falls back to the built-in page.
var MAP_KEYS = {
    google: '',  // Google Maps JavaScript API key (MapDlg.html and the built-in page)
    bing: '',    // Bing Maps key (Bing_MapDlg.html)
    baidu: ''    // Baidu Maps JavaScript API "ak" (Baidu_MapDlg.html)
};
