// "Blank" text, in the two meanings that the program has for it:
//
// - HasOnlySpaces: nothing but spaces (U+0020), or nothing at all; what Trim of the design
//   leaves empty. The wizard's boxes and a picked file name are blank by this rule, so a name
//   made of tabs, say, is kept as it is.
// - HasOnlyWhiteSpace: nothing but white space of any kind (spaces, tabs, line ends and the
//   other separators of Unicode, as QString::trimmed() takes them away), or nothing at all. A
//   command-line argument of that kind names no presentation.
#pragma once

#include <QString>

namespace tevrano::support {

bool HasOnlySpaces(const QString& text);
bool HasOnlyWhiteSpace(const QString& text);

}  // namespace tevrano::support
