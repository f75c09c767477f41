// The offices of this program: up to Size() LibreOffice processes, each an Office of its own
// (private profile and pipe, its lifetime tied to ours, started again once when it fails).
//
//   OfficePool& pool = SharedPool();
//   pool.SetSize(DefaultOfficeCount(ProcessCapacity()));  // before the first use
//   pool.First().StartInBackground();     // the wizard keeps its first office warm
//   pool.Start(1);                        // a conversion starts the office it needs first
//   { OfficePool::Lease lease = pool.Take(); ... }   // a batch worker's own office
//   pool.End();
//
// A single conversion uses the first office; a batch worker leases one of its own. A long
// deck's export (DeckExport.h) also has the offices that nobody uses at the time write ranges
// of its slides: it recruits them as it starts, and asks for the offices that come free while
// it runs. Every such job runs on a thread of the pool, which End waits for.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "office/Office.h"
#include "platform/Capacity.h"

namespace tevrano::office {

// How many offices a pool has unless told: one for every two cores the process may use (at
// least one), at most four, and no more than its memory holds at about 400 MiB an office
// besides what the converter needs itself.
int DefaultOfficeCount(const platform::Capacity& capacity);

// A long deck that would take more offices: asked whenever one comes free.
class HelpWanted {
  public:
    virtual ~HelpWanted() = default;
    // True while more offices would help.
    virtual bool WantsHelp() = 0;
    // The work of one more office, `number` its number in the pool (from 1), on a thread of
    // the pool.
    virtual void Help(Office& office, int number) = 0;
};

class OfficePool {
  public:
    explicit OfficePool(int size = 1, Office::Options options = {});
    // Ends every office.
    ~OfficePool();
    OfficePool(const OfficePool&) = delete;
    OfficePool& operator=(const OfficePool&) = delete;

    // How many offices the pool has (at least one); set before its offices are used.
    void SetSize(int size);
    int Size() const;
    Office& First() { return *offices_.front(); }
    // The office numbered `number` (from 1).
    Office& Number(int number) { return *offices_.at(static_cast<std::size_t>(number - 1)); }
    // The number of `office` in the pool, from 1; 0 for an office of another pool.
    int NumberOf(const Office& office) const;

    // Starts every office that does not run, in the background.
    void StartAll();
    // The same for the first `count` offices only.
    void Start(int count);
    // Ends every office, one after the other (a job under way on one ends with it), then
    // waits for the threads of the jobs. Each office's connection goes, its bridge's threads
    // joined, before its process is killed: nothing is left running of either.
    void End();
    // Kills every office at once, for a program that ends because of a signal.
    void KillNow() noexcept;

    // An office for one batch worker for as long as the lease lives; no long deck recruits it
    // meanwhile.
    class Lease {
      public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Office& office() const { return pool_->Number(number_); }
        int number() const { return number_; }

      private:
        friend class OfficePool;
        Lease(OfficePool* pool, int number) : pool_(pool), number_(number) {}
        OfficePool* pool_;
        int number_;
    };
    // A lease on an office that nobody leases, the lowest numbered free one first; waits
    // while every office is leased.
    Lease Take();

    // Runs `job` on a thread of the pool; `office` counts as busy until it ends. Throws
    // OfficeLost, saying why, when no thread can be started for it.
    void Run(Office& office, std::function<void()> job);
    // Runs `job(office, number)` on every office that nobody leases and no job uses now: those
    // that run or are being started, and with `start` the others too. Returns how many.
    int Recruit(const std::function<void(Office&, int)>& job, bool start);
    // Has `wanted` help on every office that comes free while it lives and wants help.
    void AskForHelp(std::weak_ptr<HelpWanted> wanted);
    // Lends the leased office to the long decks that want help now, one after the other, on
    // the calling thread; returns once none does. A batch worker does so between its decks,
    // so that a long deck does not end alone after the short ones.
    void LendToLongDecks(const Lease& lease);

  private:
    struct Slot {
        bool leased = false;
        int jobs = 0;
    };
    void RunLocked(std::size_t index, std::function<void()> job);
    void CameFree(std::size_t index);
    // The first long deck that wants help now; those before it that no longer do are dropped.
    // With mutex_ held.
    std::shared_ptr<HelpWanted> FirstWanting();
    void Finished(std::size_t index);

    Office::Options options_;
    std::vector<std::unique_ptr<Office>> offices_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<std::weak_ptr<HelpWanted>> wanted_;
    struct Job {
        std::thread thread;
        bool done = false;
    };
    std::list<Job> jobs_;
    bool ending_ = false;
};

// The pool of this program, made at the first call with DefaultOfficeCount() offices; it ends
// at the program's exit.
OfficePool& SharedPool();
// Its first office.
Office& SharedOffice();

// Ends every office of the shared pool at once and waits until their processes are gone, if
// there is a pool; for a program that is about to end because of a signal. From then on no
// office starts (StopStartingOffices).
void EndSharedOfficeNow() noexcept;

}  // namespace tevrano::office
