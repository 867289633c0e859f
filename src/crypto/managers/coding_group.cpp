#include "crypto/managers/coding_group.h"

namespace quorvath {

TCodingGroup::TCodingGroup(TCipherManager& Manager) : Manager(Manager) {}

TCodingGroup::~TCodingGroup() = default; // the group flushes itself

void TCodingGroup::Add(const std::string& Source, const std::string& Dest, TAction Action,
                       bool ReplaceExisting, TDone Done) {
    Group.Expect(std::move(Done));
    std::exception_ptr Failure;
    try {
        Manager.CodeFile(Source, Dest, Action, ReplaceExisting, &Group);
    } catch (...) {
        Failure = std::current_exception();
    }
    Group.Settle(Failure);
}

void TCodingGroup::Flush() {
    Group.Flush();
}

} // namespace quorvath
