#pragma once

#include <functional>

class TObject;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject *sender)>;
using TKeyPressEvent = std::function<void(TObject *sender, char &key)>;
using TCloseEvent = std::function<void(TObject *sender, TCloseAction &action)>;
// A count of waiting bytes (serial receive).
using TCountEvent = std::function<void(TObject *sender, int count)>;
// A set of line-error bits (serial line errors).
using TErrorsEvent = std::function<void(TObject *sender, unsigned errors)>;
