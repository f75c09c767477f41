// Until office/ is split into folders that are their own namespaces, its code (in
// tevrano::platform, tevrano::platform::powerpoint and tevrano::automation) names the helpers
// of support/ unqualified, as it did when they were declared in tevrano itself. The headers of
// support/ that office/ includes include this one. (scripts/layout.py lists office/ among its
// exceptions for the same reason.)
#pragma once

namespace tevrano::support {}

namespace tevrano::platform {
using namespace tevrano::support;
}  // namespace tevrano::platform

namespace tevrano::automation {
using namespace tevrano::support;
}  // namespace tevrano::automation
