#include "office/DeckExport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

#include "office/DeckLength.h"
#include "platform/Process.h"

namespace tevrano::office {
namespace {

using Clock = std::chrono::steady_clock;

// Leaves an office's go at a deck that needs nothing more of it.
struct NothingLeft {};

// The slides whose words an office reads at one go: a few, so that the offices without a
// range left to write share them out.
constexpr int kWordsAtOnce = 4;

// One deck's export: the plan, the PDFs written, and the offices at work on it. Shared by the
// threads of the offices, so that it lasts as long as the last of them.
class DeckJob : public DeckPdfs, public HelpWanted, public std::enable_shared_from_this<DeckJob> {
  public:
    DeckJob(OfficePool& pool, std::string presentation, std::string folder, RangeObserver observer,
            bool readWords)
        : pool_(pool),
          presentation_(std::move(presentation)),
          folder_(std::move(folder)),
          poolSize_(pool.Size()),
          observer_(std::move(observer)),
          readWords_(readWords),
          began_(Clock::now()) {}

    int SlideCount() const override {
        std::lock_guard lock(mutex_);
        return count_.value_or(0);
    }

    PdfPage Page(int index, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        std::optional<PdfPage> page;
        changed_.wait(lock, stop, [&] {
            page = Find(index);
            return page || failure_ || ended_ || Complete();
        });
        if (page)
            return *page;
        if (stop.stop_requested())
            throw OfficeStopped("no picture is wanted any more");
        if (failure_)
            std::rethrow_exception(failure_);
        if (Complete())
            throw DocumentRefused("LibreOffice wrote no page for the slide " +
                                  std::to_string(index));
        throw OfficeStopped("the export of the presentation was ended");
    }

    // A slide whose range no office will write any more (the deck failed or was ended) is
    // settled too: whoever waits for it learns why from Page at once, instead of waiting for
    // a PDF that will not come.
    bool Settled(int index) override {
        std::lock_guard lock(mutex_);
        return Find(index) || failure_ || ended_ || Complete();
    }

    // The offices at work on the deck while ranges of it are left to write.
    int Writers() const {
        std::lock_guard lock(mutex_);
        return plan_ && plan_->Shared() && plan_->Left() ? members_ : 0;
    }

    // The title that an office read of the slide; waits while one reads it. Should no office
    // have read it, the name of its page in the outline of its PDF.
    std::string Title(int index) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return WordsSettled(index) || failure_ || ended_; });
        const auto i = static_cast<std::size_t>(index - 1);
        if (index < 1)
            return {};
        if (i < said_.size() && said_[i] == Said::Read)
            return officeWords_[i].title;
        return i < titles_.size() ? titles_[i] : std::string();
    }

    SlideWords Words(int index) override {
        SlideWords words;
        words.title = Title(index);
        std::lock_guard lock(mutex_);
        const auto i = static_cast<std::size_t>(index - 1);
        if (index < 1)
            return words;
        if (i < said_.size() && said_[i] == Said::Read) {
            words.text = officeWords_[i].text;
            words.notes = officeWords_[i].notes;
        }
        if (i < links_.size())
            words.links = links_[i];
        return words;
    }

    bool WantsHelp() override { return wantsHelp_.load(); }

    void Help(Office& office, int number) override {
        {
            std::lock_guard lock(mutex_);
            ++members_;
        }
        Member(office, number);
    }

    // Members on their way: `reserved` are counted before their threads start, so that none
    // can find itself the last one too early; once it is known that `count` came, the count
    // is set right.
    void Reserve(int reserved) {
        std::lock_guard lock(mutex_);
        members_ += reserved;
    }
    void Enlisted(int reserved, int count) {
        {
            std::lock_guard lock(mutex_);
            members_ += count - reserved;
            Abandoned(std::nullopt);
        }
        changed_.notify_all();
    }

    // The work of one office on the deck; the member was enlisted before.
    void Member(Office& office, int number) {
        std::optional<OfficeLost> lastLoss;
        for (int go = 1; go <= 2 && Wanted(); ++go) {
            std::optional<SlideRange> held;
            std::string pdf;
            pid_t lost = -1;
            {
                std::lock_guard lock(mutex_);
                atWork_.insert(&office);
            }
            try {
                office.Go(
                    presentation_,
                    [&](OfficeDocument& document) {
                        Counted(document.SlideCount());
                        // The PDFs first, as the pictures wait for them; then the words of
                        // any slides that no office has read, with the other offices that
                        // have no range left to write.
                        for (;;) {
                            if ((held = Take())) {
                                pdf = PathFor(number, *held);
                                const double began = Seconds();
                                document.WritePdf(pdf, held->whole ? 0 : held->first,
                                                  held->whole ? 0 : held->last);
                                Written(*held, pdf, number, began);
                                held.reset();
                                continue;
                            }
                            const std::optional<SlideRange> unread = TakeUnreadWords();
                            if (!unread)
                                break;
                            ReadWords(document, *unread);
                        }
                    },
                    &lost);
                Leave(office, std::nullopt);
                return;
            } catch (const NothingLeft&) {
                Leave(office, std::nullopt);
                return;
            } catch (const OfficeStopped&) {
                Fail(std::current_exception());
                Leave(office, std::nullopt);
                return;
            } catch (const OfficeLost& e) {
                if (held) {
                    RemoveWhatALostOfficeLeft(pdf, lost);
                    GiveBack(*held, std::current_exception());
                }
                lastLoss = e;
                {
                    std::lock_guard lock(mutex_);
                    atWork_.erase(&office);
                }
            } catch (...) {
                // The document refused, or a PDF that does not hold what was asked for.
                Fail(std::current_exception());
                Leave(office, std::nullopt);
                return;
            }
        }
        Leave(office, lastLoss);
    }

    // Waits until the first PDF is written; throws what failed the deck.
    void WaitForFirst() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return written_.count(1) != 0 || failure_ || ended_; });
        if (written_.count(1) != 0 && !failure_)
            return;
        lock.unlock();
        ThrowFailure();
    }

    // Ends the work on the deck, and ends the offices that write ranges of it, or all the
    // offices at work on it for a stop.
    void End(bool stop) {
        std::vector<Office*> abort;
        {
            std::lock_guard lock(mutex_);
            if (!ended_ && !failure_ && stop)
                failure_ = std::make_exception_ptr(OfficeStopped("the conversion was stopped"));
            const bool complete = !plan_ || !plan_->Left();
            ended_ = true;
            wantsHelp_.store(false);
            if (stop || !complete)
                abort.assign(atWork_.begin(), atWork_.end());
        }
        changed_.notify_all();
        for (Office* office : abort)
            office->Abort();
    }

    // Failures for the caller of Export: rethrown as they are.
    void ThrowFailure() {
        std::exception_ptr failure;
        {
            std::lock_guard lock(mutex_);
            failure = failure_;
        }
        if (failure)
            std::rethrow_exception(failure);
        throw OfficeStopped("the export of the presentation was ended");
    }

    // The work of an office that joins the deck, for the pool to run.
    std::function<void(Office&, int)> Joiner() {
        std::weak_ptr<DeckJob> self = weak_from_this();
        return [self](Office& office, int number) {
            if (auto job = self.lock())
                job->Member(office, number);
        };
    }

    // Ties a stop of the calling job to this deck.
    void StopWith(const std::stop_token& stop) {
        std::weak_ptr<DeckJob> self = weak_from_this();
        onStop_.emplace(stop, [self] {
            if (auto job = self.lock())
                job->End(true);
        });
    }

  private:
    struct Written_ {
        int last;
        std::string pdf;
    };

    // Every slide is written.
    bool Complete() const {
        if (!count_ || !plan_ || plan_->Left())
            return false;
        int done = 0;
        for (const auto& [first, written] : written_)
            done += written.last - first + 1;
        return done >= *count_;
    }

    std::optional<PdfPage> Find(int index) const {
        auto it = written_.upper_bound(index);
        if (it == written_.begin())
            return std::nullopt;
        --it;
        if (index > it->second.last)
            return std::nullopt;
        return PdfPage{it->second.pdf, index - it->first + 1};
    }

    double Seconds() const { return std::chrono::duration<double>(Clock::now() - began_).count(); }

    // True while a go at the deck may be of use.
    bool Wanted() {
        std::lock_guard lock(mutex_);
        return !ended_ && !failure_ && (!plan_ || plan_->Left());
    }

    void Counted(int slides) {
        std::lock_guard lock(mutex_);
        if (ended_ || failure_)
            throw NothingLeft{};
        if (!count_) {
            count_ = slides;
            Sized(slides);
            plan_.emplace(slides, poolSize_);
            wantsHelp_.store(plan_->Shared() && plan_->Left());
            if (plan_->Shared()) {
                // A long deck: the offices that nobody uses join in, those that do not run are
                // started for it, and those that come free later are asked to. They count
                // from now on, so that the first ranges leave them their share.
                members_ += pool_.Recruit(Joiner(), true);
                pool_.AskForHelp(weak_from_this());
            }
            changed_.notify_all();
        } else if (*count_ != slides && plan_->Shared()) {
            throw NothingLeft{};  // this office reads the deck otherwise: it stays out
        }
    }

    // The slides' titles, text and notes, read by the offices that have no range left to
    // write, a few slides at a time, while the pictures are drawn and the other offices go on
    // writing. A deck whose words the office cannot read keeps the names of the outlines of
    // its PDFs, and no text or notes.
    void ReadWords(const OfficeDocument& document, const SlideRange& range) {
        std::optional<std::vector<SlideWords>> words;
        try {
            words = document.Words(range.first, range.last);
        } catch (const DocumentRefused&) {
            words = std::vector<SlideWords>{};
        } catch (...) {
            WordsDone(range, std::nullopt);  // left to another office
            throw;
        }
        WordsDone(range, std::move(words));
    }
    // The words of `range` read (empty: none that match the slides), or none read.
    void WordsDone(const SlideRange& range, std::optional<std::vector<SlideWords>> words) {
        {
            std::lock_guard lock(mutex_);
            const bool whole = words && static_cast<int>(words->size()) == range.Count();
            for (int slide = range.first; slide <= range.last; ++slide) {
                const auto i = static_cast<std::size_t>(slide - 1);
                if (i >= said_.size())
                    break;
                if (!words) {
                    said_[i] = Said::Unread;
                } else if (whole) {
                    officeWords_[i] =
                        std::move((*words)[static_cast<std::size_t>(slide - range.first)]);
                    said_[i] = Said::Read;
                } else {
                    said_[i] = Said::Unreadable;
                }
            }
        }
        changed_.notify_all();
    }
    // Whether slide `index`'s words are read, cannot be, or will not be: no office is left at
    // the deck to read them.
    bool WordsSettled(int index) const {
        const auto i = static_cast<std::size_t>(index - 1);
        if (index < 1 || !readWords_)
            return true;
        if (i >= said_.size())
            return Complete();
        return said_[i] == Said::Read || said_[i] == Said::Unreadable ||
               (said_[i] == Said::Unread && members_ == 0);
    }
    // The first slides (at most kWordsAtOnce of them, one after the other) whose words nobody
    // has read or reads; none when there are none, or the deck is done with.
    std::optional<SlideRange> TakeUnreadWords() {
        std::lock_guard lock(mutex_);
        if (!readWords_ || ended_ || failure_)
            return std::nullopt;
        const auto unread = [&](std::size_t i) {
            return i < said_.size() && said_[i] == Said::Unread;
        };
        std::size_t first = 0;
        while (first < said_.size() && !unread(first))
            ++first;
        if (first >= said_.size())
            return std::nullopt;
        SlideRange range;
        range.first = static_cast<int>(first) + 1;
        range.last = range.first;
        said_[first] = Said::Reading;
        while (range.Count() < kWordsAtOnce && unread(static_cast<std::size_t>(range.last))) {
            said_[static_cast<std::size_t>(range.last)] = Said::Reading;
            ++range.last;
        }
        return range;
    }
    // The tables of the slides, for a deck of `slides`.
    void Sized(int slides) {
        const auto count = static_cast<std::size_t>(std::max(slides, 0));
        titles_.resize(count);
        links_.resize(count);
        officeWords_.resize(count);
        said_.resize(count, Said::Unread);
    }

    std::optional<SlideRange> Take() {
        std::lock_guard lock(mutex_);
        if (ended_ || failure_)
            return std::nullopt;
        // Every office enlisted takes part, also one that is still loading the deck.
        std::optional<SlideRange> range = plan_->Next(members_);
        wantsHelp_.store(plan_->Shared() && plan_->Left());
        return range;
    }

    std::string PathFor(int number, const SlideRange& range) const {
        const std::string folder = folder_ + "/office-" + std::to_string(number);
        std::error_code ec;
        // Only the office's own: the deck's folder removed meanwhile (the program is ending)
        // is not made again.
        std::filesystem::create_directory(folder, ec);
        if (range.whole)
            return folder + "/presentation.pdf";
        return folder + "/slides-" + std::to_string(range.first) + "-" +
               std::to_string(range.last) + ".pdf";
    }

    // Notes the range written.
    void Written(const SlideRange& range, const std::string& pdf, int number, double began) {
        // The outcome is judged by the PDF written.
        WrittenPdf facts = ReadWrittenPdf(pdf);
        const int pages = facts.pages;
        if (!range.whole && pages != range.Count()) {
            throw DocumentRefused("LibreOffice wrote " + std::to_string(pages) +
                                  " pages for the slides " + std::to_string(range.first) + " to " +
                                  std::to_string(range.last));
        }
        RangeWritten note;
        {
            std::lock_guard lock(mutex_);
            if (range.whole)
                count_ = pages;  // a whole deck's slides are its PDF's pages
            written_[range.first] = Written_{range.whole ? pages : range.last, pdf};
            Sized(*count_);
            for (std::size_t i = 0; i < facts.titles.size(); ++i) {
                const std::size_t slide = static_cast<std::size_t>(range.first - 1) + i;
                if (slide < titles_.size())
                    titles_[slide] = std::move(facts.titles[i]);
            }
            for (std::size_t i = 0; i < facts.links.size(); ++i) {
                const std::size_t slide = static_cast<std::size_t>(range.first - 1) + i;
                if (slide < links_.size())
                    links_[slide] = std::move(facts.links[i]);
            }
            note.range = range;
            note.slides = *count_;
        }
        changed_.notify_all();
        if (observer_) {
            note.office = number;
            note.began = began;
            note.ended = Seconds();
            if (range.whole)
                note.range.last = note.slides;
            observer_(note);
        }
    }

    void GiveBack(const SlideRange& range, std::exception_ptr why) {
        bool failed = false;
        {
            std::lock_guard lock(mutex_);
            failed = !plan_->GiveBack(range);
            wantsHelp_.store(plan_->Shared() && plan_->Left());
        }
        if (failed)
            Fail(why);
        else
            changed_.notify_all();
    }

    void Fail(std::exception_ptr why) {
        {
            std::lock_guard lock(mutex_);
            if (ended_ || failure_)
                return;
            failure_ = why;
            wantsHelp_.store(false);
        }
        changed_.notify_all();
        End(false);
    }

    // An office is done with the deck.
    void Leave(Office& office, const std::optional<OfficeLost>& lastLoss) {
        {
            std::lock_guard lock(mutex_);
            atWork_.erase(&office);
            --members_;
            Abandoned(lastLoss);
        }
        changed_.notify_all();  // also for whoever waits for words that no office reads now
    }

    // When no office is left at work and slides are, the deck fails with the last loss.
    bool Abandoned(const std::optional<OfficeLost>& lastLoss) {
        const bool left = !count_ || !plan_ || plan_->Left();
        if (members_ > 0 || !left || ended_ || failure_)
            return false;
        failure_ = lastLoss ? std::make_exception_ptr(*lastLoss)
                            : std::make_exception_ptr(OfficeLost("no LibreOffice could write it"));
        wantsHelp_.store(false);
        return true;
    }

    OfficePool& pool_;
    const std::string presentation_;
    const std::string folder_;
    const int poolSize_;
    const RangeObserver observer_;
    const bool readWords_;
    const Clock::time_point began_;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<int> count_;
    std::optional<RangePlan> plan_;
    std::map<int, Written_> written_;  // by first slide
    std::vector<std::string> titles_;  // of the slides written, by slide, from their outlines
    std::vector<std::vector<SlideLink>> links_;  // of the slides written, by slide
    // Each slide's title, text and notes as an office read them, and how far that went.
    enum class Said : char { Unread, Reading, Read, Unreadable };
    std::vector<SlideWords> officeWords_;
    std::vector<Said> said_;
    std::exception_ptr failure_;
    bool ended_ = false;
    int members_ = 0;  // offices enlisted and not yet gone
    std::set<Office*> atWork_;
    std::atomic<bool> wantsHelp_{false};
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

// The deck as an opened presentation holds it: when it lets go of it, the work on it ends.
class HeldDeck : public DeckPdfs {
  public:
    explicit HeldDeck(std::shared_ptr<DeckJob> job) : job_(std::move(job)) {}
    ~HeldDeck() override { job_->End(false); }
    int SlideCount() const override { return job_->SlideCount(); }
    PdfPage Page(int index, std::stop_token stop) override {
        return job_->Page(index, std::move(stop));
    }
    bool Settled(int index) override { return job_->Settled(index); }
    bool InRanges() const override { return true; }
    int Writers() const override { return job_->Writers(); }
    std::string Title(int index) override { return job_->Title(index); }
    SlideWords Words(int index) override { return job_->Words(index); }

  private:
    std::shared_ptr<DeckJob> job_;
};

}  // namespace

std::shared_ptr<DeckPdfs> PoolExporter::Export(const std::string& presentation,
                                               const std::string& folder) {
    const std::stop_token stop = platform::CurrentStop();
    if (stop.stop_requested())
        throw OfficeStopped("the conversion was stopped");
    auto job = std::make_shared<DeckJob>(pool_, presentation, folder, observer_, readWords_);
    const auto held = std::make_shared<HeldDeck>(job);
    job->StopWith(stop);
    const auto member = job->Joiner();
    const int size = pool_.Size();
    job->Reserve(1 + size);
    Office& own = own_;
    const int ownNumber = pool_.NumberOf(own_);
    pool_.Run(own_, [member, &own, ownNumber] { member(own, ownNumber); });
    // The offices that run now load the deck too: should it be long, they are ready for it. When
    // its file lists enough slides for several offices, those that do not run start for it now,
    // while the own office loads it.
    const std::optional<int> listed = ListedSlideCount(presentation);
    const bool listedLong = listed && RangePlan(*listed, size).Shared();
    job->Enlisted(size, pool_.Recruit(member, listedLong));
    job->WaitForFirst();
    return held;
}

}  // namespace tevrano::office
