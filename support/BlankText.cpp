/*
 * Tests text for blankness, either against U+0020 alone or against whatever QString::trimmed()
 * strips; empty text passes both.
 */
#include "support/BlankText.h"

namespace tevrano::support {

bool HasOnlySpaces(const QString& text) {
    for (const QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

bool HasOnlyWhiteSpace(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace tevrano::support
