// SystemHidPlatform: the HID layer of the system the program was built for
// (hidraw and libudev on Linux, SetupAPI and hid.dll on Windows), made by
// the backend library that keylume_device_system links, so that the front
// ends name no backend of their own.
//
//   std::unique_ptr<HidPlatform> platform = MakeSystemHidPlatform();
//   SetHidPlatform(platform.get());
#pragma once

#include "device/HidPlatform.h"

#include <memory>

std::unique_ptr<HidPlatform> MakeSystemHidPlatform();
