#pragma once

#include "base/Text.h"

namespace uninstall {

inline const Text kLauncherRunningMessage =
    u"У вас запущен лаунчер! Закройте приложение для его удаления";
inline const Text kCompletedCaption = u"Удаление Tessarine завершено";
inline const Text kThanksCaption =
    u"Спасибо за использование нашей программы!\n"
    u"По любым вопросам вы всегда можете обратится в нашу группу ВКонтакте -";
inline const Text kCloseCaption = u"Закрыть";

inline constexpr int kProgressFull = 100;

}  // namespace uninstall
