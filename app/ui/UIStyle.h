#pragma once
// The application's look in one place: a soft lavender background, white rounded cards, one
// violet accent, Noto Sans text and Material icons. Screens and the builders of app/ui use these.
#include "engine/graphics/Color.h"

namespace Qor::UIStyle {

inline const eng::Color kBackground = eng::Color::FromBytes(0xF4, 0xF2, 0xFA);
inline const eng::Color kCard = eng::Color::White();
inline const eng::Color kAccent = eng::Color::FromBytes(0x6C, 0x5C, 0xE7);
inline const eng::Color kAccentSoft = eng::Color::FromBytes(0xEC, 0xE9, 0xFD);
inline const eng::Color kInk = eng::Color::FromBytes(0x23, 0x24, 0x3A);
inline const eng::Color kMuted = eng::Color::FromBytes(0x7A, 0x7C, 0x93);
inline const eng::Color kDim{0.12f, 0.1f, 0.2f, 0.45f};  // behind popups
inline const eng::Color kToast = eng::Color::FromBytes(0x2E, 0x2B, 0x45);
inline const eng::Color kShadow{0.36f, 0.3f, 0.6f, 0.08f};

inline constexpr float kCardRadius = 48;
inline constexpr float kTitleSize = 56;
inline constexpr float kBodySize = 40;

}  // namespace Qor::UIStyle
