#include "office/OfficeConnection.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "office/SlideTitles.h"

namespace tevrano::office {
namespace {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

rtl::OUString Text(const std::string& s) {
    // The length goes along with the pointer, so a zero character inside the text does not cut it
    // short; Utf8 does the same the other way.
    return rtl::OUString::fromUtf8(rtl::OString(s.c_str(), static_cast<sal_Int32>(s.size())));
}

std::string Utf8(const rtl::OUString& s) {
    const rtl::OString o = s.toUtf8();
    return std::string(o.getStr(), static_cast<std::size_t>(o.getLength()));
}

// The office takes file URLs, not paths. LocalContext calls this too; there the DocumentRefused is
// caught as a std::exception and only its text is kept.
rtl::OUString UrlOf(const std::string& path) {
    rtl::OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(Text(path), url) != osl::FileBase::E_None)
        throw DocumentRefused("'" + path + "' cannot be named as a URL");
    return url;
}

css::beans::PropertyValue Property(const char* name, const css::uno::Any& value) {
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

css::uno::Sequence<css::beans::PropertyValue> Properties(
    std::initializer_list<css::beans::PropertyValue> list) {
    css::uno::Sequence<css::beans::PropertyValue> out(static_cast<sal_Int32>(list.size()));
    std::copy(list.begin(), list.end(), out.getArray());
    return out;
}

// The UNO run-time of this program, set up once from the office installation that the
// program was built against.
Reference<css::uno::XComponentContext> LocalContext() {
    static std::once_flag once;
    static Reference<css::uno::XComponentContext> context;
    static std::string failure;
    // UNO and standard exceptions are caught inside the lambda, so the once flag is set even when
    // the set-up fails. Later callers do not try again: they find the context empty and throw
    // OfficeLost with the same stored text.
    std::call_once(once, [] {
        try {
            const std::string program = TEVRANO_OFFICE_PROGRAM_DIR;
            rtl::Bootstrap::set("URE_BOOTSTRAP",
                                Text("vnd.sun.star.pathname:" + program + "/fundamentalrc"));
            context = cppu::defaultBootstrap_InitialComponentContext(UrlOf(program + "/unorc"));
        } catch (const css::uno::Exception& e) {
            failure = Utf8(e.Message);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    if (!context.is())
        throw OfficeLost("The UNO run-time cannot be set up: " + failure);
    return context;
}

// True when the file is a PowerPoint 97-2003 presentation that says it is encrypted: its
// "Current User" stream begins with a CurrentUserAtom (record type 0x0FF6, size 0x14) whose
// header token is 0xF3D1C4DF, "encrypted", instead of 0xE391C05F ([MS-PPT] 2.3.2). The stream
// is small and its first bytes lie together, so they are looked for in the file as it is.
bool IsEncryptedPowerPoint(const std::string& path) {
    // The two patterns belong to one run of 16 bytes: kEncrypted is bytes 0 to 3, bytes 4 to 7
    // hold the record's length and are not compared, and kTail is bytes 8 to 15. Numbers are
    // stored low byte first, so 0x0FF6 appears as F6 0F and 0xF3D1C4DF as DF C4 D1 F3.
    static const char kEncrypted[] = {0x00, 0x00, static_cast<char>(0xF6), 0x0F};
    static const char kTail[] = {0x14,
                                 0x00,
                                 0x00,
                                 0x00,
                                 static_cast<char>(0xDF),
                                 static_cast<char>(0xC4),
                                 static_cast<char>(0xD1),
                                 static_cast<char>(0xF3)};
    // A file that cannot be opened leaves the stream failed, so the loop is skipped and the answer
    // is false.
    std::ifstream in(path, std::ios::binary);
    std::string carry;
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::string chunk =
            carry + std::string(buffer.data(), static_cast<std::size_t>(in.gcount()));
        // The pattern starts with zero bytes, so its length must be given; as a plain C string it
        // would be empty. After a hit with another tail the search goes on one byte further.
        for (std::size_t at = chunk.find(std::string(kEncrypted, 4)); at != std::string::npos;
             at = chunk.find(std::string(kEncrypted, 4), at + 1)) {
            // The size test keeps the comparison inside the chunk. A hit too near the end is not
            // lost: the carried bytes bring it back in the next round.
            if (at + 16 <= chunk.size() && chunk.compare(at + 8, 8, std::string(kTail, 8)) == 0)
                return true;
        }
        // Fifteen bytes, one fewer than the whole run, are enough. If a run begins 10 bytes before
        // the end of a chunk, those 10 are carried over and the other 6 arrive with the next read.
        carry = chunk.size() > 15 ? chunk.substr(chunk.size() - 15) : chunk;
    }
    return false;
}

// Answers every question the office asks while it loads a document by giving up, and keeps
// what the questions tell about the document.
class Refuser : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
  public:
    // Called while loadComponentFromURL is under way. The request is noted first and then its
    // abort choice is selected, so that the load ends instead of waiting for a user. When a
    // request offers no abort choice, nothing is selected.
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override {
        const css::uno::Any what = request->getRequest();
        const std::string type = Utf8(what.getValueTypeName());
        css::task::ErrorCodeRequest error;
        // Matching part of the name covers the several password requests of UNO, such as
        // DocumentPasswordRequest and DocumentMSPasswordRequest, without a case for each.
        if (type.find("PasswordRequest") != std::string::npos)
            askedForPassword = true;
        else if (type == "com.sun.star.document.NoSuchFilterRequest")
            unknownFormat = true;
        else if (what >>= error)
            errorCodes.push_back(static_cast<std::uint32_t>(error.ErrCode));
        const auto choices = request->getContinuations();
        for (sal_Int32 i = 0; i < choices.getLength(); ++i) {
            Reference<css::task::XInteractionAbort> abort(choices[i], UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }

    // Why the document at `path` did not load, as far as the questions and the file tell.
    std::string Why(const std::string& path) const {
        // The office's error codes: its "password encrypted PowerPoint documents cannot be
        // read", its "unsupported encryption method", and its "wrong version", which it also
        // gives for files it cannot load at all.
        constexpr std::uint32_t kEncryptedPowerPoint = 0x10B11;
        constexpr std::uint32_t kUnknownEncryption = 0x10B10;
        constexpr std::uint32_t kWrongVersion = 0xE14;
        // The causes are tried from the most telling to the least, since one load can leave
        // several notes. The file is scanned last in this test, and only when neither a password
        // question nor the matching code has settled it.
        if (askedForPassword || Said(kEncryptedPowerPoint) || IsEncryptedPowerPoint(path))
            return "it is protected by a password";
        if (Said(kUnknownEncryption))
            return "it is encrypted in a way that LibreOffice cannot read";
        if (unknownFormat)
            return "it could not be loaded: LibreOffice does not recognize its format";
        if (Said(kWrongVersion)) {
            return "LibreOffice cannot load it: the file is damaged, or of a version of its "
                   "format that LibreOffice does not know (LibreOffice error 0xE14)";
        }
        if (!errorCodes.empty()) {
            char code[16];
            // At most 8 hexadecimal digits follow the 0x, so with the closing zero 11 of the 16
            // characters are used.
            std::snprintf(code, sizeof code, "0x%X", errorCodes.front());
            return std::string("it could not be loaded (LibreOffice error ") + code + ")";
        }
        return "it could not be loaded";
    }

  private:
    bool Said(std::uint32_t code) const {
        return std::find(errorCodes.begin(), errorCodes.end(), code) != errorCodes.end();
    }

    bool askedForPassword = false;
    bool unknownFormat = false;
    // In the order the office reported them; Why quotes the first one when it knows none of them.
    std::vector<std::uint32_t> errorCodes;
};

}  // namespace

// Defined here so that users of the header need no UNO headers. The desktop is a proxy that works
// through the bridge.
struct OfficeConnection::Bridge {
    Reference<css::bridge::XBridge> bridge;
    Reference<css::frame::XDesktop2> desktop;
};

OfficeConnection::OfficeConnection(const std::string& pipeName) : bridge_(new Bridge) {
    try {
        const Reference<css::uno::XComponentContext> local = LocalContext();
        const Reference<css::connection::XConnection> connection =
            css::connection::Connector::create(local)->connect(Text("pipe,name=" + pipeName));
        // The null argument is the instance provider: this program offers the office no objects by
        // name, it only asks for the office's.
        bridge_->bridge = css::bridge::BridgeFactory::create(local)->createBridge(
            rtl::OUString(), "urp", connection, nullptr);
        // A missing remote context makes UNO_QUERY_THROW raise a RuntimeException, so it ends as
        // OfficeLost below, just like a pipe on which nobody listens.
        const Reference<css::uno::XComponentContext> remote(
            bridge_->bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
        bridge_->desktop = css::frame::Desktop::create(remote);
    } catch (const css::uno::Exception& e) {
        bridge_.reset();
        throw OfficeLost("Cannot connect to LibreOffice: " + Utf8(e.Message));
    }
}

OfficeConnection::~OfficeConnection() {
    if (!bridge_)
        return;
    // The bridge goes first, while the office's last proxy is still held: disposing it closes
    // the pipe and joins the bridge's reader and writer threads, with no call on its way and
    // nothing left to write. The desktop's proxy released afterwards sends nothing (a disposed
    // bridge drops the release). Releasing the proxy first instead would queue a release for
    // the writer thread, which could then fail to write to an office that has ended.
    try {
        Reference<css::lang::XComponent> bridge(bridge_->bridge, UNO_QUERY);
        if (bridge.is())
            bridge->dispose();
    } catch (const css::uno::Exception&) {
    }
    bridge_->desktop.clear();
    bridge_->bridge.clear();
}

namespace {

// The failures of the office's own run-time as this connection's kinds: a dropped connection
// or a failed office is the office lost, anything else the document's fault.
template <typename Work>
auto Translated(const Work& work) -> decltype(work()) {
    // DisposedException is a RuntimeException, which is an Exception, so the handlers must stay in
    // this order. With the last one first, a lost office would pass for a refused document. A
    // DocumentRefused thrown by the work is no UNO exception and passes through unchanged.
    try {
        return work();
    } catch (const css::lang::DisposedException& e) {
        throw OfficeLost("LibreOffice dropped the connection (" + Utf8(e.Message) + ")");
    } catch (const css::uno::RuntimeException& e) {
        throw OfficeLost("LibreOffice failed (" + Utf8(e.Message) + ")");
    } catch (const css::uno::Exception& e) {
        throw DocumentRefused("LibreOffice: " + Utf8(e.Message));
    }
}

std::u16string Utf16(const rtl::OUString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.getStr()),
                          static_cast<std::size_t>(s.getLength()));
}

// The text of `text` in runs of one font each, paragraphs ended by "\n" but the last.
std::vector<TextRun> RunsOf(const Reference<css::text::XText>& text) {
    std::vector<TextRun> runs;
    Reference<css::container::XEnumerationAccess> paragraphs(text, UNO_QUERY);
    if (!paragraphs.is())
        return {{Utf16(text->getString()), {}}};
    const Reference<css::container::XEnumeration> each = paragraphs->createEnumeration();
    bool first = true;
    while (each->hasMoreElements()) {
        Reference<css::container::XEnumerationAccess> portions(each->nextElement(), UNO_QUERY);
        if (!portions.is())
            continue;
        if (!first)
            runs.push_back({u"\n", {}});
        first = false;
        const Reference<css::container::XEnumeration> parts = portions->createEnumeration();
        while (parts->hasMoreElements()) {
            Reference<css::text::XTextRange> part(parts->nextElement(), UNO_QUERY);
            if (!part.is())
                continue;
            TextRun run{Utf16(part->getString()), {}};
            Reference<css::beans::XPropertySet> properties(part, UNO_QUERY);
            if (properties.is()) {
                rtl::OUString font;
                if (properties->getPropertyValue("CharFontName") >>= font)
                    run.font = Utf8(font);
            }
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

// True for a placeholder that shows only its prompt ("Click to add Title"); other shapes have
// no such property.
bool IsEmptyPlaceholder(const Reference<css::drawing::XShape>& shape) {
    Reference<css::beans::XPropertySet> properties(shape, UNO_QUERY);
    if (!properties.is())
        return false;
    try {
        bool empty = false;
        return (properties->getPropertyValue("IsEmptyPresentationObject") >>= empty) && empty;
    } catch (const css::beans::UnknownPropertyException&) {
        return false;
    }
}

// The services that a shape supports, which tell its kind. Each call to the office is a round
// trip, so they are asked once and the rest decided from them.
struct ShapeKind {
    std::vector<std::u16string> services;
    bool Is(std::u16string_view service) const {
        return std::find(services.begin(), services.end(), service) != services.end();
    }
    // A placeholder of the presentation ("com.sun.star.presentation.TitleTextShape", say), as
    // opposed to a shape drawn on the slide, which every one on a slide is too.
    bool Placeholder() const {
        constexpr std::u16string_view kPrefix = u"com.sun.star.presentation.";
        return std::any_of(services.begin(), services.end(), [&](const std::u16string& s) {
            return s.starts_with(kPrefix) && s != u"com.sun.star.presentation.Shape";
        });
    }
};

ShapeKind KindOf(const Reference<css::drawing::XShape>& shape) {
    ShapeKind kind;
    Reference<css::lang::XServiceInfo> info(shape, UNO_QUERY);
    if (info.is()) {
        for (const rtl::OUString& name : info->getSupportedServiceNames())
            kind.services.push_back(Utf16(name));
    }
    return kind;
}

// The shapes of a notes page that hold no notes: the picture of the slide and the header,
// footer, date and slide-number placeholders.
bool IsNotesPageFurniture(const ShapeKind& kind) {
    for (std::u16string_view furniture :
         {u"com.sun.star.presentation.PageShape", u"com.sun.star.presentation.HeaderShape",
          u"com.sun.star.presentation.FooterShape", u"com.sun.star.presentation.DateTimeShape",
          u"com.sun.star.presentation.SlideNumberShape"}) {
        if (kind.Is(furniture))
            return true;
    }
    return false;
}

// The longest text (in UTF-16 units, trimmed) that may be fields alone: a page number, a date.
// Longer ones are not looked into, which takes a round trip for every run of their text.
constexpr std::size_t kLongestFieldsText = 64;

// The length of `s` without the spaces and control characters at either end (as OUString::trim).
std::size_t TrimmedLength(std::u16string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && s[begin] <= u' ')
        ++begin;
    while (end > begin && s[end - 1] <= u' ')
        --end;
    return end - begin;
}

// True when the text's only words are fields (a slide number, a date): what an imported deck
// keeps of the notes page's number in a text box of its own.
bool HoldsOnlyFields(const Reference<css::text::XText>& text) {
    Reference<css::container::XEnumerationAccess> paragraphs(text, UNO_QUERY);
    if (!paragraphs.is())
        return false;
    bool field = false;
    const Reference<css::container::XEnumeration> each = paragraphs->createEnumeration();
    while (each->hasMoreElements()) {
        Reference<css::container::XEnumerationAccess> portions(each->nextElement(), UNO_QUERY);
        if (!portions.is())
            continue;
        const Reference<css::container::XEnumeration> parts = portions->createEnumeration();
        while (parts->hasMoreElements()) {
            Reference<css::beans::XPropertySet> part(parts->nextElement(), UNO_QUERY);
            Reference<css::text::XTextRange> range(part, UNO_QUERY);
            if (!part.is() || !range.is())
                continue;
            rtl::OUString type;
            part->getPropertyValue("TextPortionType") >>= type;
            if (type == "TextField")
                field = true;
            else if (!range->getString().trim().isEmpty())
                return false;
        }
    }
    return field;
}

// The texts of `shapes` in their order, those of groups where the group is; on a notes page
// (`notes`), those of its notes only.
void ReadTexts(const Reference<css::drawing::XShapes>& shapes, std::vector<ShapeText>& texts,
               bool notes = false) {
    const sal_Int32 count = shapes->getCount();
    for (sal_Int32 i = 0; i < count; ++i) {
        Reference<css::drawing::XShape> shape(shapes->getByIndex(i), UNO_QUERY);
        if (!shape.is())
            continue;
        const ShapeKind kind = KindOf(shape);
        // A group holds shapes of its own.
        if (kind.Is(u"com.sun.star.drawing.GroupShape")) {
            Reference<css::drawing::XShapes> group(shape, UNO_QUERY);
            if (group.is())
                ReadTexts(group, texts, notes);
            continue;
        }
        if (notes && IsNotesPageFurniture(kind))
            continue;
        Reference<css::text::XText> text(shape, UNO_QUERY);
        // Only placeholders show a prompt in place of their text.
        if (!text.is() || (kind.Placeholder() && IsEmptyPlaceholder(shape)))
            continue;
        std::u16string plain = Utf16(text->getString());
        if (notes && TrimmedLength(plain) <= kLongestFieldsText && HoldsOnlyFields(text))
            continue;
        ShapeText entry;
        entry.title = !notes && kind.Is(u"com.sun.star.presentation.TitleTextShape");
        // A symbol font's characters show what their font says: only then are the runs read.
        if (HoldsSymbolFontCharacters(plain))
            entry.runs = RunsOf(text);
        else
            entry.runs.push_back({std::move(plain), {}});
        texts.push_back(std::move(entry));
    }
}

}  // namespace

struct OfficeDocument::Model {
    Reference<css::lang::XComponent> document;
};

OfficeDocument::OfficeDocument(std::unique_ptr<Model> model) : model_(std::move(model)) {}

// With close(true), a party that objects to the closing takes over the duty to close the document
// later. Components without XCloseable are disposed instead. Failures are dropped, as when the
// office ended before its document.
OfficeDocument::~OfficeDocument() {
    try {
        Reference<css::util::XCloseable> closeable(model_->document, UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
        else
            model_->document->dispose();
    } catch (const css::uno::Exception&) {
    }
}

std::vector<SlideWords> OfficeDocument::Words(int first, int last) const {
    return Translated([&] {
        std::vector<SlideWords> words;
        Reference<css::drawing::XDrawPagesSupplier> supplier(model_->document, UNO_QUERY_THROW);
        const Reference<css::drawing::XDrawPages> pages = supplier->getDrawPages();
        const sal_Int32 count = std::min<sal_Int32>(pages->getCount(), last);
        for (sal_Int32 i = std::max(first, 1) - 1; i < count; ++i) {
            std::vector<ShapeText> texts;
            Reference<css::drawing::XShapes> shapes(pages->getByIndex(i), UNO_QUERY);
            if (shapes.is())
                ReadTexts(shapes, texts);
            SlideWords slide;
            slide.title = SlideTitleOf(texts);
            slide.text = SlideTextOf(texts);
            Reference<css::presentation::XPresentationPage> page(shapes, UNO_QUERY);
            if (page.is()) {
                Reference<css::drawing::XShapes> notesPage(page->getNotesPage(), UNO_QUERY);
                std::vector<ShapeText> notes;
                if (notesPage.is())
                    ReadTexts(notesPage, notes, true);
                slide.notes = SlideTextOf(notes);
            }
            words.push_back(std::move(slide));
        }
        return words;
    });
}

// The range is not checked here: unless `first` is 0, the caller must keep 1 <= first <= last <=
// SlideCount().
void OfficeDocument::WritePdf(const std::string& pdf, int first, int last) {
    const rtl::OUString out = UrlOf(pdf);
    Translated([&] {
        // The export leaves hidden slides out unless told otherwise; including them keeps the
        // PDF's pages in step with SlideCount().
        std::vector<css::beans::PropertyValue> options = {
            Property("ExportHiddenSlides", css::uno::Any(true)),
        };
        // For 3 and 7 the filter gets the PageRange "3-7". When `first` is 0 the property is left
        // out and `last` is ignored.
        if (first > 0) {
            options.push_back(Property("PageRange", css::uno::Any(Text(std::to_string(first) + "-" +
                                                                       std::to_string(last)))));
        }
        css::uno::Sequence<css::beans::PropertyValue> filterData(
            static_cast<sal_Int32>(options.size()));
        std::copy(options.begin(), options.end(), filterData.getArray());
        // The PDF filter's own options travel nested, as the single value FilterData. Overwrite
        // lets a second go write to a path where a file already lies.
        const auto store = Properties({
            Property("FilterName", css::uno::Any(rtl::OUString("impress_pdf_Export"))),
            Property("FilterData", css::uno::Any(filterData)),
            Property("Overwrite", css::uno::Any(true)),
        });
        Reference<css::frame::XStorable> storable(model_->document, UNO_QUERY_THROW);
        // Caught inside Translated so that the message says the writing failed; its last handler
        // would pass on the office's text alone.
        try {
            storable->storeToURL(out, store);
        } catch (const css::io::IOException& e) {
            throw DocumentRefused("LibreOffice could not write it as a PDF (" + Utf8(e.Message) +
                                  ")");
        }
    });
}

std::unique_ptr<OfficeDocument> OfficeConnection::Load(const std::string& presentation) {
    const rtl::OUString in = UrlOf(presentation);
    return Translated([&] {
        rtl::Reference<Refuser> refuser(new Refuser);
        // Nobody watches this load, so it shows no window, runs no macros and updates no links,
        // and questions go to the Refuser.
        const auto load = Properties({
            Property("Hidden", css::uno::Any(true)),
            Property("ReadOnly", css::uno::Any(true)),
            Property("MacroExecutionMode",
                     css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
            Property("UpdateDocMode", css::uno::Any(css::document::UpdateDocMode::NO_UPDATE)),
            Property("DocumentService", css::uno::Any(rtl::OUString(
                                            "com.sun.star.presentation.PresentationDocument"))),
            Property("InteractionHandler",
                     css::uno::Any(Reference<css::task::XInteractionHandler>(refuser.get()))),
        });
        auto model = std::make_unique<OfficeDocument::Model>();
        std::string why;
        // Only these two kinds are held back, to be joined with the Refuser's findings. Others,
        // such as a dropped connection, go on to Translated.
        try {
            model->document = bridge_->desktop->loadComponentFromURL(in, "_blank", 0, load);
        } catch (const css::io::IOException& e) {
            why = Utf8(e.Message);
        } catch (const css::lang::IllegalArgumentException& e) {
            why = Utf8(e.Message);
        }
        // Covers both ways a load fails: an exception noted above, or an empty reference returned
        // without one, in which case no office message is added.
        if (!model->document.is())
            throw DocumentRefused(refuser->Why(presentation) +
                                  (why.empty() ? std::string() : " (" + why + ")"));
        // From here on the document is closed on every path.
        std::unique_ptr<OfficeDocument> document(new OfficeDocument(std::move(model)));
        const Reference<css::lang::XComponent>& loaded = document->model_->document;
        // The office also loads other kinds of document, a text document for example. Such a one
        // is refused here, and closed as `document` goes out of scope.
        Reference<css::lang::XServiceInfo> info(loaded, UNO_QUERY);
        if (!info.is() || !info->supportsService("com.sun.star.presentation.PresentationDocument"))
            throw DocumentRefused("LibreOffice read it, but not as a presentation");
        Reference<css::drawing::XDrawPagesSupplier> pages(loaded, UNO_QUERY_THROW);
        document->slides_ = static_cast<int>(pages->getDrawPages()->getCount());
        return document;
    });
}

}  // namespace tevrano::office
