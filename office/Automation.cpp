/*
 * Maps program identifiers to factories in one table for the whole process, guarded by a mutex.
 * Both functions lower the identifier's case before they use the table, so lookups and
 * registrations meet on the same key.
 */
#include "office/Automation.h"

#include <map>
#include <mutex>

#include "office/PowerPoint.h"
#include "support/Text.h"

namespace tevrano::automation {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::function<ObjectPtr()>> factories;
    Registry() {
        factories["powerpoint.application"] = [] {
            return platform::CreatePowerPointApplication();
        };
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

ObjectPtr CreateObject(std::string_view progId) {
    std::function<ObjectPtr()> factory;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(AsciiLower(progId));
        if (it == r.factories.end())
            throw AutomationError("Cannot create object '" + std::string(progId) +
                                  "': no such class is registered");
        // Copied so that the factory runs after the lock is released: it may then use the registry
        // itself without deadlock, and a registration replacing it meanwhile cannot destroy it.
        factory = it->second;
    }
    return factory();
}

void RegisterClass(std::string progId, std::function<ObjectPtr()> factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[AsciiLower(progId)] = std::move(factory);
}

}  // namespace tevrano::automation
