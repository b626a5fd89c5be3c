#pragma once
// Event types. A component's events are public members holding a bound handler;
// an empty one means no handler.

#include <functional>

class TComponent;

using TNotifyEvent = std::function<void(TComponent* Sender)>;
using TCloseQueryEvent = std::function<void(TComponent* Sender, bool& CanClose)>;
