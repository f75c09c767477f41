#include "convert/SlideExport.h"

#include "platform/automation/Automation.h"

namespace tevrano {

std::int16_t ExportSlides(const std::string& presentationPath, const std::string& scriptDir,
                          std::int16_t width, std::int16_t height,
                          const std::function<void(const std::string&)>& progress) {
    using automation::Value;
    auto say = [&](const std::string& what) {
        if (progress)
            progress(what);
    };
    automation::ObjectPtr app = automation::CreateObject("powerpoint.application");
    app->Put("WindowState", Value::Int16(1));
    app->Put("ShowWindowsInTaskbar", Value::Int16(0));
    app->Put("Visible", Value::Int16(-1));
    say("Opening " + presentationPath + " with LibreOffice");
    app->Get("Presentations")
        .ToObject()
        ->Call("Open", {{"FileName", presentationPath}, {"ReadOnly", Value::Int16(0)}});
    automation::ObjectPtr presentation = app->Get("ActivePresentation").ToObject();
    const std::int16_t count = presentation->Get("slides").ToObject()->Get("Count").ToInt16();
    for (int i = 1; i <= count; ++i) {
        say("Exporting slide " + std::to_string(i) + " of " + std::to_string(count));
        const std::string fileName = scriptDir + "/" + std::to_string(i) + ".jpg";
        presentation->Get("slides")
            .ToObject()
            ->Call("Item", {Value::Int16(static_cast<std::int16_t>(i))})
            .ToObject()
            ->Call("Export", {{"FileName", fileName},
                              {"FilterName", "jpg"},
                              {"ScaleWidth", Value::Int16(width)},
                              {"ScaleHeight", Value::Int16(height)}});
    }
    app->Call("quit");
    presentation.reset();
    app.reset();
    return count;
}

}  // namespace tevrano
