/*
 * Makes the slideshow script from a template in memory, then saves it. The slide count alone
 * determines the picture names, so they must match those the slide export writes. Failures to fill
 * or to write come out as BuildError.
 */
#include "convert/ScriptBuilder.h"

#include "support/FileSystem.h"
#include "support/Text.h"
#include "support/TextFile.h"

namespace tevrano::convert {
namespace {

void ReplaceFirst(std::string& text, std::string_view slot, const std::string& by) {
    const std::size_t at = support::FindIgnoringCase(text, slot);
    if (at == std::string::npos)
        throw BuildError("The script template has no slot " + std::string(slot));
    // The match may differ from the slot in letter case but not in length, so the slot's size
    // covers it.
    text.replace(at, slot.size(), by);
}

}  // namespace

std::vector<std::string> SlideNames(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(std::to_string(i) + ".jpg");
    return names;
}

std::string PictureList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names)
        list += "\"" + n + "\",";
    // Drops the comma after the last name; an empty list has none, and pop_back on it would be
    // undefined.
    if (!list.empty())
        list.pop_back();
    return list;
}

std::string FillTemplate(std::string_view scriptTemplate, int slideCount,
                         const DisplaySpeed& speed) {
    if (slideCount < 1) {
        throw BuildError("The presentation has no slides (slide count " +
                         std::to_string(slideCount) + ")");
    }
    std::string text(scriptTemplate);
    ReplaceFirst(text, kPictureListSlot, PictureList(SlideNames(slideCount)));
    ReplaceFirst(text, kSpeedSlot, speed.scriptText());
    return text;
}

void BuildScript(std::string_view scriptTemplate, int slideCount, const DisplaySpeed& speed,
                 const std::string& scriptPath) {
    std::string text = FillTemplate(scriptTemplate, slideCount, speed);
    // A leading UTF-8 byte order mark is dropped, so the script starts with its first real
    // character.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    try {
        support::WriteWholeFile(scriptPath, support::WithCrLf(text));
    } catch (const support::FileSystemError& e) {
        throw BuildError(e.what());
    }
}

}  // namespace tevrano::convert
