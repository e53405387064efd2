/*
 * Builds each state member from a fixed key name and owner; recordEnable, factoryReset and
 * notifyMask start at 0, readState at kKeyboardNotRead.
 */
#include "keyboard/KeyboardStateSet.h"

KeyboardStateSet::KeyboardStateSet(bool owner)
    : recordEnable("record.Enable", 0, owner),
      factoryReset("kb.factor.reset", 0, owner),
      notifyMask("kb.notify.mask", 0, owner),
      selectingKeys("custom.selecting.keys", owner),
      modeAttr("custom.mode.attr", owner),
      profileIndex("kb.profile.index", owner),
      ledSel("custom.led.sel", owner),
      readState("kb.read.state", kKeyboardNotRead, owner) {}
