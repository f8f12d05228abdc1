#pragma once
// The English bodies of the guide pages, in the guide dialect; they are also the lookup keys.

namespace tw::GuideTexts {

extern const char* const gettingStarted;
extern const char* const settingUp;
extern const char* const running;  // "%@" stands for the per-project state folder's name
extern const char* const fullCycle;
extern const char* const settingUpAndroid;
extern const char* const settingUpIos;
extern const char* const extraFeatures;
extern const char* const assetsWorkflow;
extern const char* const deployWorkflow;
extern const char* const troubleshooting;

}  // namespace tw::GuideTexts
