#pragma once
// The language of the wizard and its texts from the string table
// (foundation/StringTable) as QString.
#include <QString>

#include "foundation/StringTable.h"

// The language every dialog and message of the wizard uses: the user's
// language (DetectUserLanguage) unless SetUiLanguage chose one.
Language UiLanguage();
void SetUiLanguage(Language language);

QString UiString(int id);
QString UiString(int id, Language language);
