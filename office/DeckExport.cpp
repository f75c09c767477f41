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
            if (!Abandoned(std::nullopt))
                return;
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
                        while ((held = Take())) {
                            pdf = PathFor(number, *held);
                            const double began = Seconds();
                            document.WritePdf(pdf, held->whole ? 0 : held->first,
                                              held->whole ? 0 : held->last);
                            const std::vector<SlideRange> reads =
                                Written(*held, pdf, number, began);
                            held.reset();
                            ReadWords(document, reads);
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

    // The slides' titles, text and notes, read by each office of the range it wrote (and of
    // any range whose office was lost while reading it), while the pictures of its range are
    // drawn and the other offices go on writing. A deck whose words the office cannot read
    // keeps the names of the outlines of its PDFs, and no text or notes.
    void ReadWords(const OfficeDocument& document, const std::vector<SlideRange>& reads) {
        for (std::size_t k = 0; k < reads.size(); ++k) {
            const SlideRange& range = reads[k];
            std::optional<std::vector<SlideWords>> words;
            try {
                words = document.Words(range.first, range.last);
            } catch (const DocumentRefused&) {
                words = std::vector<SlideWords>{};
            } catch (...) {
                // Left to the next office that writes a range.
                for (std::size_t rest = k; rest < reads.size(); ++rest)
                    WordsDone(reads[rest], std::nullopt);
                throw;
            }
            WordsDone(range, std::move(words));
        }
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
    // Whether slide `index`'s words are read, cannot be, or will not be: every slide is written
    // and no office reads this one's.
    bool WordsSettled(int index) const {
        const auto i = static_cast<std::size_t>(index - 1);
        if (index < 1 || !readWords_)
            return true;
        if (i >= said_.size())
            return Complete();
        return said_[i] == Said::Read || said_[i] == Said::Unreadable ||
               (said_[i] == Said::Unread && Complete());
    }
    // Takes the slides of `range` whose words nobody has read or reads, and those of the
    // ranges written before whose office was lost while reading them: the ranges to read.
    std::vector<SlideRange> TakeWords(const SlideRange& range) {
        std::vector<SlideRange> reads;
        const auto take = [&](int first, int last) {
            int from = 0;
            for (int slide = first; slide <= last + 1; ++slide) {
                const auto i = static_cast<std::size_t>(slide - 1);
                const bool unread = slide <= last && i < said_.size() && said_[i] == Said::Unread;
                if (unread) {
                    said_[i] = Said::Reading;
                    if (from == 0)
                        from = slide;
                } else if (from != 0) {
                    SlideRange r = range;
                    r.first = from;
                    r.last = slide - 1;
                    r.whole = false;
                    reads.push_back(r);
                    from = 0;
                }
            }
        };
        take(range.first, range.last);
        for (const auto& [first, written] : written_) {
            if (first != range.first)
                take(first, written.last);
        }
        return reads;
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
        std::filesystem::create_directories(folder, ec);
        if (range.whole)
            return folder + "/presentation.pdf";
        return folder + "/slides-" + std::to_string(range.first) + "-" +
               std::to_string(range.last) + ".pdf";
    }

    // Notes the range written; the ranges whose words the office that wrote it is to read next
    // (ReadWords).
    std::vector<SlideRange> Written(const SlideRange& range, const std::string& pdf, int number,
                                    double began) {
        // The outcome is judged by the PDF written.
        WrittenPdf facts = ReadWrittenPdf(pdf);
        const int pages = facts.pages;
        if (!range.whole && pages != range.Count()) {
            throw DocumentRefused("LibreOffice wrote " + std::to_string(pages) +
                                  " pages for the slides " + std::to_string(range.first) + " to " +
                                  std::to_string(range.last));
        }
        RangeWritten note;
        std::vector<SlideRange> reads;
        {
            std::lock_guard lock(mutex_);
            if (range.whole)
                count_ = pages;  // a whole deck's slides are its PDF's pages
            written_[range.first] = Written_{range.whole ? pages : range.last, pdf};
            titles_.resize(static_cast<std::size_t>(*count_));
            links_.resize(static_cast<std::size_t>(*count_));
            officeWords_.resize(static_cast<std::size_t>(*count_));
            said_.resize(static_cast<std::size_t>(*count_), Said::Unread);
            SlideRange done = range;
            if (range.whole) {
                done.first = 1;
                done.last = pages;
            }
            // Taken with the range written, so that nobody finds them unread once every slide is.
            if (readWords_)
                reads = TakeWords(done);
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
            try {
                observer_(note);
            } catch (...) {
                for (const SlideRange& r : reads)
                    WordsDone(r, std::nullopt);
                throw;
            }
        }
        return reads;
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
            if (!Abandoned(lastLoss))
                return;
        }
        changed_.notify_all();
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
