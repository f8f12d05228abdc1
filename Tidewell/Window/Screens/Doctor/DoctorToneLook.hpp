#pragma once
// How a doctor status tone looks: the kit's tone, the card header's colour, the row icon's colour.
#include <QColor>

#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorStatusText.hpp"

namespace tw {

inline Theme::Tone doctorKitTone(DoctorStatusText::Tone tone) {
  switch (tone) {
    case DoctorStatusText::Tone::positive: return Theme::Tone::positive;
    case DoctorStatusText::Tone::caution: return Theme::Tone::caution;
    case DoctorStatusText::Tone::critical: return Theme::Tone::critical;
    case DoctorStatusText::Tone::neutral: return Theme::Tone::neutral;
  }
  return Theme::Tone::neutral;
}

inline QColor doctorHeaderColour(DoctorStatusText::Tone tone) {
  return tone == DoctorStatusText::Tone::neutral ? Theme::secondaryText() : Theme::toneColor(doctorKitTone(tone));
}

inline QColor doctorRowIconColour(DoctorStatusText::Tone tone) {
  return tone == DoctorStatusText::Tone::neutral ? Theme::tertiaryText() : Theme::toneColor(doctorKitTone(tone));
}

}  // namespace tw
