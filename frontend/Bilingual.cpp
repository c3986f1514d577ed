/*
 * Chooses the two lines from the language setting read at each call, so callers must ask again
 * after a change.
 */
#include "frontend/Bilingual.h"

#include "profile/GameSettings.h"

BilingualLines Bilingual(const char* indonesian, const char* english) {
  switch (GameSettings::Language()) {
    case TextLanguage::English: return {english, ""};
    case TextLanguage::Indonesian: return {indonesian, ""};
    case TextLanguage::Both: break;
  }
  return {indonesian, english};
}
