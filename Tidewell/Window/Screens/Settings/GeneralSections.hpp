#pragma once
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QWidget;

namespace tw {

// The sections that edit the general values of config.json, each in its own card.
QWidget* makeFlutterSection(const WindowContext& context, QWidget* parent);
QWidget* makeEditorSection(const WindowContext& context, QWidget* parent);
QWidget* makeGoogleSection(const WindowContext& context, QWidget* parent);
QWidget* makeAppleSection(const WindowContext& context, QWidget* parent);
QWidget* makeGitHubPagesSection(const WindowContext& context, QWidget* parent);
QWidget* makeCompetitorsSection(const WindowContext& context, QWidget* parent);
QWidget* makeStoreStateSection(const WindowContext& context, QWidget* parent);
QWidget* makePlayApiSection(const WindowContext& context, QWidget* parent);

}  // namespace tw
