// The pool's life: its offices started and ended over and over, idle, while they start and in
// the middle of a long deck, and threads that cannot start.
#include "OfficeTestSupport.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "office/OfficePool.h"
#include "office/SlidePictures.h"

namespace tevrano {
namespace {

using namespace officetest;

// The pool's life, over and over in one process: four offices started and ended, idle (one of
// them frozen), while they start, and with a long deck in the middle of its export. With
// -DTEVRANO_HEAVY_TESTS=ON many more rounds.
#ifdef TEVRANO_HEAVY_TESTS
constexpr int kRounds = 30;
#else
constexpr int kRounds = 4;
#endif

class OfficePoolLifeTest : public OfficePoolTest {
  protected:
    static std::vector<pid_t> WaitForAll(office::OfficePool& pool) {
        std::vector<pid_t> pids;
        for (int n = 1; n <= pool.Size(); ++n) {
            pool.Number(n).WaitUntilReady();
            pids.push_back(pool.Number(n).Pid());
        }
        return pids;
    }
    static void ExpectEnded(office::OfficePool& pool, const std::vector<pid_t>& pids, int round) {
        for (pid_t pid : pids)
            EXPECT_FALSE(Alive(pid)) << "round " << round << ": " << pid;
        for (int n = 1; n <= pool.Size(); ++n)
            EXPECT_EQ(pool.Number(n).Pid(), -1) << "round " << round;
    }
};

TEST_F(OfficePoolLifeTest, FourOfficesStartAndEndOverAndOverIdleOrWhileTheyStart) {
    for (int round = 0; round < kRounds; ++round) {
        office::OfficePool pool(4);
        pool.StartAll();
        std::vector<pid_t> pids;
        if (round % 2 == 0)
            pids = WaitForAll(pool);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * round));  // mid-start
        if (round % 4 == 2)
            ::kill(pids[1], SIGSTOP);  // one that no longer answers holds up nothing
        const auto ending = std::chrono::steady_clock::now();
        pool.End();
        EXPECT_LT(std::chrono::steady_clock::now() - ending, 10s) << "round " << round;
        ExpectEnded(pool, pids, round);
    }
}

TEST_F(OfficePoolLifeTest, FourOfficesEndInTheMiddleOfALongDeckOverAndOver) {
    const std::string deck = work / "long.fodp";
    WriteFlatDeck(deck, 105);
    for (int round = 0; round < kRounds; ++round) {
        office::OfficePool pool(4);
        pool.StartAll();
        const std::vector<pid_t> pids = WaitForAll(pool);
        office::PoolExporter exporter(pool, pool.First());
        const std::string folder = work / ("round-" + std::to_string(round));
        fs::create_directories(folder);
        // Export returns once the first range is written: the others are being written.
        const std::shared_ptr<office::DeckPdfs> pdfs = exporter.Export(deck, folder);
        ASSERT_EQ(pdfs->SlideCount(), 105);
        const auto ending = std::chrono::steady_clock::now();
        pool.End();
        EXPECT_LT(std::chrono::steady_clock::now() - ending, 10s) << "round " << round;
        ExpectEnded(pool, pids, round);
        // The deck learns of the end at once: its last slide is there, or it failed.
        std::stop_source late;
        std::jthread timer([&late](std::stop_token done) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait_for(lock, done, 30s, [] { return false; });
            if (!done.stop_requested())
                late.request_stop();
        });
        try {
            pdfs->Page(105, late.get_token());
        } catch (const office::OfficeLost& e) {
            EXPECT_EQ(std::string(e.what()).find("no picture is wanted"), std::string::npos)
                << "round " << round << ": the deck waited after the end";
        }
    }
}

// Every office killed, 50 ms apart, as a long deck is written: the deck converts all the same
// or fails with its cause, within twice the time limit, never waiting for a range that no office
// writes any more.
TEST_F(OfficePoolLifeTest, EveryOfficeKilledInTheMiddleOfALongDeckNeverLeavesItWaiting) {
    office::SetOfficeTimeLimit(10s);
    const std::string deck = work / "long.fodp";
    WriteFlatDeck(deck, 105);
    for (int round = 0; round < std::max(kRounds / 3, 1); ++round) {
        office::OfficePool pool(4);
        pool.StartAll();
        WaitForAll(pool);
        std::atomic<bool> started{false};
        std::thread killer;
        auto exporter = std::make_shared<office::PoolExporter>(
            pool, pool.First(), [&](const office::RangeWritten&) {
                if (started.exchange(true))
                    return;
                killer = std::thread([&pool] {
                    for (int n = 1; n <= 4; ++n) {
                        if (const pid_t pid = pool.Number(n).Pid(); pid > 0)
                            ::kill(pid, SIGKILL);
                        std::this_thread::sleep_for(50ms);
                    }
                });
            });
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        try {
            const std::vector<int> slides =
                ExportWith(exporter, deck, work / ("round-" + std::to_string(round)));
            EXPECT_EQ(slides, UpTo(105)) << "round " << round;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (killer.joinable())
            killer.join();
        EXPECT_TRUE(started) << "round " << round;
        EXPECT_LT(took, 25s) << "round " << round << ": " << failure;
        if (!failure.empty()) {
            EXPECT_NE(failure.find("LibreOffice"), std::string::npos) << failure;
        }
        pool.End();
    }
}

// A job of the pool that ends while a long deck wants help starts the next job from its own
// thread, which is still running: the ended threads are joined then, but never that one.
TEST_F(OfficePoolLifeTest, AJobThatEndsIntoTheNextNeverJoinsItsOwnThread) {
    struct Wanting : office::HelpWanted {
        std::atomic<int> left{100};
        std::atomic<int> helped{0};
        bool WantsHelp() override { return left.load() > 0; }
        void Help(Office&, int) override {
            --left;
            ++helped;
        }
    };
    office::OfficePool pool(2);  // its offices never start: the jobs do not use them
    const auto wanted = std::make_shared<Wanting>();
    pool.AskForHelp(wanted);
    pool.Run(pool.First(), [] {});
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (wanted->helped < 100 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(wanted->helped.load(), 100);
    pool.End();
}

// No thread can start (a stack that no address space holds, as when memory runs out): every
// start of a thread for the offices and the pictures fails as an ordinary error that says so,
// and once threads start again the same offices work.
class NoThreadStarts {
  public:
    NoThreadStarts() {
        ::pthread_getattr_default_np(&old_);
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        ::pthread_attr_setstacksize(&huge, std::size_t{1} << 47);
        ::pthread_setattr_default_np(&huge);
        ::pthread_attr_destroy(&huge);
    }
    ~NoThreadStarts() {
        ::pthread_setattr_default_np(&old_);
        ::pthread_attr_destroy(&old_);
    }
    NoThreadStarts(const NoThreadStarts&) = delete;
    NoThreadStarts& operator=(const NoThreadStarts&) = delete;

  private:
    pthread_attr_t old_;
};

TEST_F(OfficePoolLifeTest, AThreadThatCannotStartIsAnOrdinaryErrorThatSaysWhy) {
    const auto saysWhy = [](const std::string& what) {
        return what.find("Cannot start a thread") != std::string::npos &&
               what.find(std::generic_category().message(EAGAIN)) != std::string::npos;
    };
    Office office;
    office::OfficePool pool(2);
    const std::string pdf = work / "deck.pdf";
    {
        const NoThreadStarts none;
        try {
            office.MakePdf(Copy("SampleShow.ppt"), pdf);
            ADD_FAILURE() << "an office worked without threads";
        } catch (const office::OfficeLost& e) {
            EXPECT_TRUE(saysWhy(e.what())) << e.what();
        }
        try {
            pool.Run(pool.First(), [] {});
            ADD_FAILURE() << "a job ran without a thread";
        } catch (const office::OfficeLost& e) {
            EXPECT_TRUE(saysWhy(e.what())) << e.what();
        }
        EXPECT_EQ(pool.Recruit([](Office&, int) {}, false), 0);
        struct Wanting : office::HelpWanted {
            bool WantsHelp() override { return true; }
            void Help(Office&, int) override {}
        };
        const auto wanted = std::make_shared<Wanting>();
        pool.AskForHelp(wanted);
        { const office::OfficePool::Lease lease = pool.Take(); }  // given back: no help starts
        pool.StartAll();                                          // nothing starts, nothing fails
    }
    office.MakePdf(work / "SampleShow.ppt", pdf);
    EXPECT_EQ(Pages(pdf), 2);
    {
        const NoThreadStarts none;
        try {
            office::SlidePictures pictures(pdf, 2, 72, 54, 2);
            ADD_FAILURE() << "pictures were drawn without threads";
        } catch (const pictures::PictureError& e) {
            EXPECT_TRUE(saysWhy(e.what())) << e.what();
        }
    }
    office::SlidePictures pictures(pdf, 2, 72, 54, 2);
    EXPECT_FALSE(pictures.Take(2).empty());
    pool.End();
    office.End();
}

}  // namespace
}  // namespace tevrano
