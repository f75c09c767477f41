// Late-bound automation objects: members are looked up by name at the time of the call,
// without regard to letter case, and take positional and named arguments.
//
//   auto app = automation::CreateObject("powerpoint.application");
//   app->Put("Visible", automation::Value::Int16(-1));
//   app->Get("Presentations").ToObject()->Call("Open", {{"FileName", path}});
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "office/AutomationError.h"
#include "office/AutomationObject.h"
#include "office/AutomationValue.h"

namespace tevrano::automation {

// Creates an object of a registered class by its program identifier (any letter case).
// Throws AutomationError when the class is unknown or cannot be created here.
ObjectPtr CreateObject(std::string_view progId);

// Makes `progId` creatable; a later registration of the same identifier replaces it.
void RegisterClass(std::string progId, std::function<ObjectPtr()> factory);

}  // namespace tevrano::automation
