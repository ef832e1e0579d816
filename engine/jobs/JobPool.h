#pragma once
// PLACEHOLDER, to be replaced by the jobs work: a worker pool for data-parallel loops.
//   eng::JobPool::Shared().ParallelFor(count, 64, [&](size_t begin, size_t end) { ... });
// runs body over [0, count) in batches of batchSize and returns when every batch is done.
#include <cstddef>
#include <functional>

namespace eng {

class JobPool {
public:
    static JobPool& Shared();
    void ParallelFor(size_t count, size_t batchSize, const std::function<void(size_t begin, size_t end)>& body);
    size_t workerCount() const;
};

}  // namespace eng
