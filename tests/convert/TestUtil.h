// Helpers of the conversion tests: private folders, files, environment, small PDFs and a
// look inside JPEG pictures.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TestFolders.h"
#include "../support/TestProcess.h"

namespace tevrano::test {

// Puts test files on disk and looks back at what the tested code left there: contents, existence
// and permission bits. It also assembles a minimal PDF in memory and reads the size and coding of
// a JPEG from its marker segments. File contents pass through binary streams, so zero bytes and
// line ends survive unchanged. The PDF builder numbers its objects by their place in one list, so
// the order in which it appends them must agree with the references it writes.
inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteExecutable(const std::string& path, const std::string& script) {
    WriteFile(path, script);
    ::chmod(path.c_str(), 0755);
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling symbolic link counts as
    // existing. With the error code passed in, a missing path gives false and no exception.
    return fs::exists(fs::symlink_status(path, ec));
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask keeps the nine permission bits plus set-user-ID, set-group-ID and sticky, and drops
    // the file type. A path that cannot be examined gives 0, because the structure starts zeroed.
    return st.st_mode & 07777;
}

// One PDF page: its size in points, its content stream and more entries of its dictionary
// ("/Rotate 90", "/CropBox [0 0 360 540]").
struct PdfPage {
    double width;
    double height;
    std::string content;
    std::string entries = {};
};

// A small, well-formed PDF with the given pages (none makes a document without pages) and,
// when `outline` is not empty, an outline of those bookmarks (PDF text strings: "(Intro)" or
// "<FEFF...>"), the i-th leading to page i (or the last page).
inline std::string MakePdf(const std::vector<PdfPage>& pages,
                           const std::vector<std::string>& outline = {}) {
    std::vector<std::string> objects;
    std::string kids;
    const std::size_t n = pages.size();
    for (std::size_t i = 0; i < n; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    const std::size_t first = 3 + 2 * n + 1;  // the outline's items follow its root
    objects.push_back(outline.empty() ? "<< /Type /Catalog /Pages 2 0 R >>"
                                      : "<< /Type /Catalog /Pages 2 0 R /Outlines " +
                                            std::to_string(first - 1) + " 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (std::size_t i = 0; i < n; ++i) {
        std::ostringstream page;
        page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << pages[i].width << " "
             << pages[i].height << "] /Contents " << 4 + 2 * i << " 0 R /Resources << >>"
             << (pages[i].entries.empty() ? "" : " ") << pages[i].entries << " >>";
        objects.push_back(page.str());
        objects.push_back("<< /Length " + std::to_string(pages[i].content.size()) +
                          " >>\nstream\n" + pages[i].content + "\nendstream");
    }
    if (!outline.empty()) {
        const std::size_t m = outline.size();
        objects.push_back("<< /Type /Outlines /First " + std::to_string(first) + " 0 R /Last " +
                          std::to_string(first + m - 1) + " 0 R /Count " + std::to_string(m) +
                          " >>");
        for (std::size_t i = 0; i < m; ++i) {
            std::string item = "<< /Title " + outline[i] + " /Parent " + std::to_string(first - 1) +
                               " 0 R /Dest [" + std::to_string(3 + 2 * std::min(i, n - 1)) +
                               " 0 R /Fit]";
            if (i > 0)
                item += " /Prev " + std::to_string(first + i - 1) + " 0 R";
            if (i + 1 < m)
                item += " /Next " + std::to_string(first + i + 1) + " 0 R";
            objects.push_back(item + " >>");
        }
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// What the markers of a JPEG file say.
struct JpegFacts {
    bool valid = false;
    bool baseline = false;     // a baseline frame (SOF0) and no progressive one
    bool progressive = false;  // a progressive frame (SOF2)
    int width = 0;
    int height = 0;
    int components = 0;
};

// Walks the segments from the start marker up to the scan data or the end marker. A stream that
// loses its 0xFF marker on the way returns early with `valid` still false.
inline JpegFacts InspectJpeg(const std::string& bytes) {
    JpegFacts f;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return f;
    std::size_t i = 2;
    while (i + 4 <= bytes.size()) {
        if (at(i) != 0xFF)
            return f;
        const unsigned marker = at(i + 1);
        if (marker == 0xD9 || marker == 0xDA)
            break;
        // The big-endian length includes its own two bytes but not the marker, so the next segment
        // starts at i + 2 + len.
        const std::size_t len = (at(i + 2) << 8) | at(i + 3);
        if ((marker == 0xC0 || marker == 0xC2) && i + 9 < bytes.size()) {
            (marker == 0xC0 ? f.baseline : f.progressive) = true;
            // After marker and length comes one byte of sample precision at i + 4, then height,
            // width and the component count.
            f.height = (at(i + 5) << 8) | at(i + 6);
            f.width = (at(i + 7) << 8) | at(i + 8);
            f.components = at(i + 9);
        }
        i += 2 + len;
    }
    f.valid = f.width > 0;
    f.baseline = f.baseline && !f.progressive;
    return f;
}

}  // namespace tevrano::test
