// --preview: the page of a conversion shown in the browser through the preview server.
#pragma once

#include <QCoreApplication>

#include <optional>
#include <string>

namespace tevrano::cli {

// Serves the output folder with Ruffle added to its pages, hands the page's URL to the
// desktop's browser and keeps serving until a line or the end of standard input. 1 when the
// preview cannot start.
int Preview(QCoreApplication& app, const std::string& ruffleFolder, const std::string& output,
            const std::string& pageName, const std::optional<std::string>& startTmpDir);

}  // namespace tevrano::cli
