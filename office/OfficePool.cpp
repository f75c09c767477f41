#include "office/OfficePool.h"

#include <algorithm>
#include <atomic>

#include "support/Threads.h"

namespace tevrano::office {
namespace {

// Limits the default count only; SetSize accepts more.
constexpr int kMostOffices = 4;
constexpr std::uint64_t kMiB = 1024 * 1024;
// What an office with a deck loaded and its batch worker's interpreter take at their peak,
// with room to spare, and what the converter itself takes.
constexpr std::uint64_t kMemoryPerOffice = 400 * kMiB;
constexpr std::uint64_t kMemoryOfTheConverter = 300 * kMiB;

// Lets the exit handler and EndSharedOfficeNow find the shared pool without creating one.
std::atomic<OfficePool*> sharedPool{nullptr};

}  // namespace

int DefaultOfficeCount(const platform::Capacity& capacity) {
    int count = std::clamp(capacity.cores / 2, 1, kMostOffices);
    if (capacity.memory) {
        const std::uint64_t room =
            *capacity.memory > kMemoryOfTheConverter ? *capacity.memory - kMemoryOfTheConverter : 0;
        count = std::min(count, std::max(1, static_cast<int>(room / kMemoryPerOffice)));
    }
    return count;
}

OfficePool::OfficePool(int size, Office::Options options) : options_(std::move(options)) {
    SetSize(size);
}

OfficePool::~OfficePool() {
    End();
}

void OfficePool::SetSize(int size) {
    std::lock_guard lock(mutex_);
    const std::size_t wanted = static_cast<std::size_t>(std::max(size, 1));
    while (offices_.size() < wanted)
        offices_.push_back(std::make_unique<Office>(options_));
    // Offices go from the back only, so the numbers of the others stay valid. A leased or busy
    // last office stops the shrinking, and the pool then stays larger than asked.
    while (offices_.size() > wanted && !slots_.back().leased && slots_.back().jobs == 0) {
        offices_.pop_back();
        slots_.pop_back();
    }
    slots_.resize(offices_.size());
}

int OfficePool::Size() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(offices_.size());
}

// Offices are compared by address and numbered from 1; 0 means that the office is not in this
// pool.
int OfficePool::NumberOf(const Office& office) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < offices_.size(); ++i) {
        if (offices_[i].get() == &office)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

void OfficePool::StartAll() {
    Start(Size());
}

void OfficePool::Start(int count) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < offices_.size() && static_cast<int>(i) < count; ++i)
        offices_[i]->StartInBackground();
}

void OfficePool::End() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        wanted_.clear();
    }
    // One office after the other: a job under way on it ends with it, and its bridge is gone
    // before the next one's is touched, so that no two bridges are ever torn down at once.
    for (const auto& office : offices_)
        office->End();
    // The threads of the jobs, which have ended with their offices or end now.
    std::list<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (Job& job : jobs)
        job.thread.join();
    std::lock_guard lock(mutex_);
    ending_ = false;
}

// Takes no lock, so a thread that holds the mutex cannot delay the killing.
void OfficePool::KillNow() noexcept {
    for (const auto& office : offices_)
        office->KillNow();
}

OfficePool::Lease::Lease(Lease&& other) noexcept : pool_(other.pool_), number_(other.number_) {
    // The emptied lease gives nothing back, so the office is released once.
    other.pool_ = nullptr;
}

OfficePool::Lease::~Lease() {
    if (pool_ == nullptr)
        return;
    std::lock_guard lock(pool_->mutex_);
    pool_->slots_[static_cast<std::size_t>(number_ - 1)].leased = false;
    pool_->CameFree(static_cast<std::size_t>(number_ - 1));
    pool_->changed_.notify_all();
}

// Prefers the first idle office, else takes the first unleased one that still has a job. With
// office 1 leased, 2 busy and 3 idle, it picks 3. It waits only while all are leased.
OfficePool::Lease OfficePool::Take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].leased)
                continue;
            if (slots_[i].jobs == 0) {
                pick = i;
                break;
            }
            if (!pick)
                pick = i;  // still busy with a long deck's range: its next go waits for it
        }
        if (pick) {
            slots_[*pick].leased = true;
            return Lease(this, static_cast<int>(*pick) + 1);
        }
        changed_.wait(lock);
    }
}

void OfficePool::Run(Office& office, std::function<void()> job) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < offices_.size(); ++i) {
        if (offices_[i].get() == &office) {
            RunLocked(i, std::move(job));
            return;
        }
    }
    // Not one of ours: a thread of its own all the same.
    RunLocked(offices_.size(), std::move(job));
}

void OfficePool::RunLocked(std::size_t index, std::function<void()> job) {
    // Threads that have ended are joined as new ones come, by whoever starts one: a job's own
    // thread that starts another as it ends (CameFree) is still running, and is left for a
    // later start or for End.
    const std::thread::id self = std::this_thread::get_id();
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->done && it->thread.get_id() != self) {
            it->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
    Job& entry = jobs_.emplace_back();
    try {
        entry.thread = support::StartThread<OfficeLost>(
            "for LibreOffice's work", [this, index, job = std::move(job), &entry] {
                try {
                    job();
                } catch (...) {
                }
                std::lock_guard lock(mutex_);
                entry.done = true;
                Finished(index);
            });
    } catch (...) {
        jobs_.pop_back();
        throw;
    }
    if (index < slots_.size())
        ++slots_[index].jobs;
}

void OfficePool::Finished(std::size_t index) {
    if (index >= slots_.size())
        return;
    --slots_[index].jobs;
    CameFree(index);
    changed_.notify_all();
}

void OfficePool::CameFree(std::size_t index) {
    if (ending_ || slots_[index].leased || slots_[index].jobs != 0)
        return;
    if (const std::shared_ptr<HelpWanted> wanted = FirstWanting()) {
        Office& office = *offices_[index];
        const int number = static_cast<int>(index) + 1;
        try {
            RunLocked(index, [wanted, &office, number] { wanted->Help(office, number); });
        } catch (const OfficeLost&) {
            // No thread for the help: the long deck goes on with the offices it has.
        }
    }
}

// Entries that have expired or want no more help are dropped. The one returned stays at the front,
// so several offices can join the same deck before the next gets any.
std::shared_ptr<HelpWanted> OfficePool::FirstWanting() {
    while (!wanted_.empty()) {
        std::shared_ptr<HelpWanted> wanted = wanted_.front().lock();
        if (wanted && wanted->WantsHelp())
            return wanted;
        wanted_.erase(wanted_.begin());
    }
    return nullptr;
}

int OfficePool::Recruit(const std::function<void(Office&, int)>& job, bool start) {
    std::lock_guard lock(mutex_);
    if (ending_)
        return 0;
    int recruited = 0;
    for (std::size_t i = 0; i < offices_.size(); ++i) {
        if (slots_[i].leased || slots_[i].jobs != 0)
            continue;
        Office& office = *offices_[i];
        if (!start && !office.Started())
            continue;
        const int number = static_cast<int>(i) + 1;
        try {
            RunLocked(i, [job, &office, number] { job(office, number); });
        } catch (const OfficeLost&) {
            break;  // no thread for more: the deck has the offices recruited so far
        }
        ++recruited;
    }
    return recruited;
}

void OfficePool::AskForHelp(std::weak_ptr<HelpWanted> wanted) {
    std::lock_guard lock(mutex_);
    if (!ending_)
        wanted_.push_back(std::move(wanted));
}

// Uses the caller's leased office for waiting decks until none wants help. Help runs without the
// mutex, so the pool stays usable meanwhile.
void OfficePool::LendToLongDecks(const Lease& lease) {
    for (;;) {
        std::shared_ptr<HelpWanted> wanted;
        {
            std::lock_guard lock(mutex_);
            if (ending_)
                return;
            wanted = FirstWanting();
        }
        if (!wanted)
            return;
        wanted->Help(lease.office(), lease.number());
    }
}

OfficePool& SharedPool() {
    static OfficePool* pool = [] {
        auto* made = new OfficePool(DefaultOfficeCount(platform::ProcessCapacity()));
        sharedPool.store(made);
        EndOfficesAtExit([] {
            if (OfficePool* shared = sharedPool.load())
                shared->End();
        });
        return made;
    }();
    return *pool;
}

Office& SharedOffice() {
    return SharedPool().First();
}

void EndSharedOfficeNow() noexcept {
    // Comes before the killing, so that a go that loses its office cannot start another.
    StopStartingOffices();
    if (OfficePool* pool = sharedPool.load())
        pool->KillNow();
}

}  // namespace tevrano::office
