#include "crypto/managers/coding_group.h"

namespace quorvath {

TCodingGroup::TCodingGroup(TCipherManager& Manager) : Manager(Manager) {}

TCodingGroup::~TCodingGroup() {
    Flush();
}

void TCodingGroup::Add(const std::string& Source, const std::string& Dest, TAction Action,
                       bool ReplaceExisting, TDone Done) {
    std::exception_ptr Failure;
    try {
        if (Action == actEncode)
            Manager.EncryptFile(Source, Dest, ReplaceExisting);
        else
            Manager.DecryptFile(Source, Dest, ReplaceExisting);
    } catch (...) {
        Failure = std::current_exception();
    }
    if (Done) Done(Failure);
}

void TCodingGroup::Flush() {}

} // namespace quorvath
