#pragma once
// The one start-up of wxWidgets for every test program that needs it (the
// programs' main is gtest's): what a program asks for, from its sources
// during static initialisation, is combined and started once before the
// first test, and stopped after the last.
//
//   LUMIVEX_TEST_WX(Display::Required, Log::Toolkit);   // GTK on the display
//   LUMIVEX_TEST_WX(Display::IfPresent, Log::Stderr);   // GTK when DISPLAY is set
//   LUMIVEX_TEST_WX(Display::None, Log::Off);           // the base library alone
//
// With a display, the XRC handlers are there; image handlers always are.
// Further start-up steps (the resource database, the picture codecs: see
// TestServices.h) run after wx, in the order asked, and stop in reverse.
#include <functional>

namespace Lumivex::Test
{
// Of several asks, the strongest holds.
enum class Display
{
    None,       // wxInitialize: standard paths, images, no window
    IfPresent,  // GTK when DISPLAY is set, else as None
    Required    // GTK; the tests fail without a display
};
enum class Log
{
    Toolkit,  // wx's own target (message boxes with a display)
    Stderr,   // standard error
    Off       // nothing logged
};

bool AskWx(Display display, Log log);
// A start-up step; a name asked twice runs once.
bool AskStep(const char* name, std::function<void()> up, std::function<void()> down);
// Whether GTK was started (valid once the tests run).
bool HasDisplay();
}

#define LUMIVEX_TEST_WX(display, log)                  \
    static const bool lumivexTestWx [[maybe_unused]] = \
        ::Lumivex::Test::AskWx(::Lumivex::Test::Display::display, ::Lumivex::Test::Log::log)
