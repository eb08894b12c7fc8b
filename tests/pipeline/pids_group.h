#pragma once

#include <string>

// A control group of the pids controller made for a test, on cgroup v2 where the controller is
// there and otherwise on v1's pids hierarchy, removed again at the end with the processes it
// holds moved back to its parent. Making one needs root and a writable hierarchy.
class PidsGroup {
public:
    // Under the hierarchy's root; Made() says whether it could be made, and Why() why not.
    explicit PidsGroup(const std::string& name);
    // Under parent.
    PidsGroup(const PidsGroup& parent, const std::string& name);
    PidsGroup(const PidsGroup&) = delete;
    PidsGroup& operator=(const PidsGroup&) = delete;
    ~PidsGroup();

    [[nodiscard]] bool Made() const { return !directory_.empty(); }
    [[nodiscard]] const std::string& Why() const { return why_; }

    // Sets pids.max; throws where it cannot.
    void SetMax(long max) const;
    // pids.current; throws where it cannot be read.
    [[nodiscard]] long Current() const;
    // Moves the calling process, all its threads, into the group; throws where it cannot.
    void Enter() const;

private:
    std::string directory_;
    std::string parent_;  // where its processes go back to at the end
    std::string why_;
};
