/*
 * Registers the application's members as functions over the shared Session. Presentations and
 * ActivePresentation build a new object at each read, which is harmless because the state lives in
 * the session and its deck. Quit ends the session for every object that shares it.
 */
#include "office/PowerPointApplication.h"

#include "office/PowerPointPresentation.h"
#include "office/PowerPointPresentations.h"

namespace tevrano::platform::powerpoint {
using automation::AutomationError;
using automation::ObjectPtr;
using automation::Value;

ApplicationObject::ApplicationObject(std::shared_ptr<Session> session)
    : session_(std::move(session)) {
    AddFlag("WindowState", windowState_);
    AddFlag("ShowWindowsInTaskbar", showInTaskbar_);
    AddFlag("Visible", visible_);
    AddProperty("Presentations", [this](const Bound&) {
        session_->RequireRunning();
        return Value(ObjectPtr(std::make_shared<PresentationsObject>(session_)));
    });
    AddProperty("ActivePresentation", [this](const Bound&) {
        session_->RequireRunning();
        if (!session_->active)
            throw AutomationError("Application.ActivePresentation: no presentation is open");
        return Value(ObjectPtr(std::make_shared<PresentationObject>(session_, session_->active)));
    });
    AddMethod("Quit", {}, 0, [this](const Bound&) {
        session_->quit = true;
        // A presentation or slide object may still hold the deck, so resetting `active` alone
        // could leave the pictures at work while RemoveTemp deletes their PDFs.
        if (session_->active)
            session_->active->pictures.reset();  // no worker reads the PDF any more
        session_->active.reset();
        session_->RemoveTemp();
        return Value();
    });
}

// The functions keep a reference to the field, so it must live as long as this object; its own
// members do.
void ApplicationObject::AddFlag(const char* name, std::int32_t& field) {
    AddProperty(
        name, [&field](const Bound&) { return Value(field); },
        [&field](const Value& v) { field = v.ToInt32(); });
}

}  // namespace tevrano::platform::powerpoint
