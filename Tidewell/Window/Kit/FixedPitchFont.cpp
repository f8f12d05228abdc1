#include "Tidewell/Window/Kit/FixedPitchFont.hpp"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <memory>

namespace tw::Theme {

namespace {

bool measuresFixedPitch(const QFont& font) { return QFontInfo(font).fixedPitch(); }

// The families fontconfig offers for "monospace", in its order of preference, that it marks as
// fixed-pitch. Its first choice need not be one: a face without the mark (Noto Sans Mono) may
// head the list, and Qt then lays code out in a proportional face.
QStringList fixedPitchFamilies() {
  QStringList families;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
      FcNameParse(reinterpret_cast<const FcChar8*>("monospace")), FcPatternDestroy);
  if (!pattern || !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return families;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> sorted(
      FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result), FcFontSetDestroy);
  if (!sorted) return families;
  for (int index = 0; index < sorted->nfont; ++index) {
    int spacing = FC_PROPORTIONAL;
    FcChar8* family = nullptr;
    if (FcPatternGetInteger(sorted->fonts[index], FC_SPACING, 0, &spacing) != FcResultMatch || spacing < FC_MONO) continue;
    if (FcPatternGetString(sorted->fonts[index], FC_FAMILY, 0, &family) != FcResultMatch) continue;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
    if (!families.contains(name)) families.append(name);
  }
  return families;
}

QFont chooseFixedPitchFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (measuresFixedPitch(font)) return font;
  for (const QString& family : fixedPitchFamilies()) {
    QFont candidate = font;
    candidate.setFamilies({family});
    if (measuresFixedPitch(candidate)) return candidate;
  }
  // No fixed-pitch face installed: the hint is all that is left.
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

}  // namespace

QFont fixedPitchFont() {
  static const QFont font = chooseFixedPitchFont();
  return font;
}

}  // namespace tw::Theme
