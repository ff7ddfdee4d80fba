#pragma once
#include <functional>
#include <thread>

namespace Lumivex::Video
{
// Starts a named thread running body; false (and a fatal log line) when the
// system refuses another thread.
bool StartPlayerThread(std::thread& thread, const char* name, const std::function<void()>& body);
}
