// Store-art page templates: each function returns one self-contained HTML page at an exact
// pixel size. The host supplies fs, path, console and a seeded Math.random.
var DIMENSIONS = {
  phone: {
    playStore: { width: 1080, height: 1920, label: "Play phone" },
    appStore_6_9: { width: 1320, height: 2868, label: "iPhone 6.9\"" }
  },
  tablet7: { playStore: { width: 1200, height: 1920, label: "Play 7-inch tablet" } },
  tablet10: {
    playStore: { width: 1600, height: 2560, label: "Play 10-inch tablet" },
    appStore_13: { width: 2064, height: 2752, label: "iPad 13\"" }
  },
  icon: {
    playStore: { width: 512, height: 512, label: "Play icon" },
    appStore: { width: 1024, height: 1024, label: "App Store icon" }
  },
  featureGraphic: { playStore: { width: 1024, height: 500, label: "Feature graphic" } }
};

function escapeHTML(text) {
  return String(text == null ? "" : text)
    .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// A CSS string: every character but letters, digits, spaces, "-" and "_" written as a CSS escape,
// so a font name can never end the string, the rule or the style element.
function cssString(text) {
  return "\"" + String(text == null ? "" : text).replace(/[^A-Za-z0-9 _-]/gu, function (ch) {
    return "\\" + ch.codePointAt(0).toString(16) + " ";
  }) + "\"";
}

// A colour as the page takes it: #rrggbb, anything else black.
function cssColor(value) {
  var text = String(value);
  return /^#[0-9a-fA-F]{6}$/.test(text) ? text : "#000000";
}

function resolveLocaleConfig(config, locale) {
  var merged = {};
  for (var key in config) merged[key] = config[key];
  var overrides = config.translations && config.translations[locale];
  if (overrides) for (var k in overrides) merged[k] = overrides[k];
  merged.locale = locale;
  return merged;
}

function page(width, height, fonts, body, background) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>" +
    "html,body{margin:0;padding:0;width:" + width + "px;height:" + height + "px;overflow:hidden;}" +
    "body{background:" + cssColor(background) + ";font-family:" + cssString(fonts.body) + ",sans-serif;}" +
    ".headline{font-family:" + cssString(fonts.headline) + ",sans-serif;}" +
    "</style></head><body>" + body + "</body></html>";
}

function generateScreenshotHTML(config, index, deviceType, dim, locale) {
  var screen = (config.screens || [])[index] || {};
  var c = config.colors;
  var size = Math.round(dim.width / 14);
  var body = "<div style=\"position:absolute;left:0;top:0;width:" + dim.width + "px;height:" + dim.height + "px;" +
    "background:linear-gradient(180deg," + cssColor(c.primary) + "," + cssColor(c.secondary) + ");\"></div>" +
    "<div class=\"headline\" style=\"position:absolute;left:6%;right:6%;top:8%;color:#ffffff;font-size:" + size +
    "px;font-weight:700;line-height:1.15;\">" + escapeHTML(screen.headline) + "</div>" +
    "<div style=\"position:absolute;left:6%;right:6%;top:24%;color:#ffffff;opacity:0.85;font-size:" +
    Math.round(size * 0.5) + "px;\">" + escapeHTML(screen.subheadline || config.appName) + "</div>" +
    "<div style=\"position:absolute;left:15%;right:15%;top:36%;bottom:0;border-radius:" + size + "px " + size +
    "px 0 0;background:" + cssColor(c.accent) + ";\"></div>";
  return page(dim.width, dim.height, config.fonts, body, c.primary);
}

function generateIconHTML(config, size) {
  var c = config.colors;
  var letter = escapeHTML(String(config.appName || "?").charAt(0).toUpperCase());
  var body = "<div style=\"width:" + size + "px;height:" + size + "px;display:flex;align-items:center;" +
    "justify-content:center;background:linear-gradient(135deg," + cssColor(c.primary) + "," + cssColor(c.secondary) + ");\">" +
    "<span class=\"headline\" style=\"color:" + cssColor(c.accent) + ";font-size:" + Math.round(size * 0.55) +
    "px;font-weight:700;\">" + letter + "</span></div>";
  return page(size, size, config.fonts, body, c.primary);
}

function generateFeatureGraphicHTML(config) {
  var c = config.colors;
  var body = "<div style=\"width:1024px;height:500px;display:flex;align-items:center;justify-content:center;" +
    "background:linear-gradient(90deg," + cssColor(c.primary) + "," + cssColor(c.secondary) + ");\">" +
    "<span class=\"headline\" style=\"color:#ffffff;font-size:72px;font-weight:700;\">" +
    escapeHTML(config.appName) + "</span></div>";
  return page(1024, 500, config.fonts, body, c.primary);
}
