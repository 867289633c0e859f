/*
 * Runs every coding through the manager's CodeFile with one shared group, and hands the outcome of
 * each call to that group, which tells Done.
 */
#include "crypto/managers/coding_group.h"

namespace quorvath {

TCodingGroup::TCodingGroup(TCipherManager& Manager) : Manager(Manager) {}

TCodingGroup::~TCodingGroup() = default; // the group flushes itself

void TCodingGroup::Add(const std::string& Source, const std::string& Dest, TAction Action,
                       bool ReplaceExisting, TDone Done, bool DestMissing) {
    Code(
        [&] {
            Manager.CodeFile(Source, Dest, Action, ReplaceExisting, &Group, nullptr, DestMissing);
        },
        std::move(Done));
}

void TCodingGroup::AddRekey(const std::string& File, TCipherManager& NewKey, TDone Done) {
    Code([&] { Manager.CodeFile(File, {}, actEncode, true, &Group, &NewKey); }, std::move(Done));
}

// Expect registers Done before the coding starts, and Settle follows on success (null) and failure
// alike. An exception from Coding therefore reaches Settle instead of the caller.
void TCodingGroup::Code(const std::function<void()>& Coding, TDone Done) {
    Group.Expect(std::move(Done));
    std::exception_ptr Failure;
    try {
        Coding();
    } catch (...) {
        Failure = std::current_exception();
    }
    Group.Settle(Failure);
}

void TCodingGroup::Flush() {
    Group.Flush();
}

} // namespace quorvath
