// An ordered table of "name=description" rows, each holding a class
// descriptor, through which ciphers and hashes are found by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crypto/protection/utilities.h"

namespace quorvath {

// ClassT is a descriptor with a ClassName member ("TCipher_Blowfish").
template <class ClassT> class TClassRegistry {
  public:
    // Adds the row of Class, or rewrites its text in place when it has one.
    // A blank Name is derived from the class name ("TCipher_3Way" gives
    // "3Way"). False when Class is null.
    bool AddClass(const ClassT* Class, std::string_view Name, std::string_view Description) {
        if (!Class) return false;
        std::string RowName(TrimBlanks(Name));
        if (RowName.empty()) {
            std::string_view Derived(Class->ClassName);
            if (!Derived.empty() && Derived.front() == 'T') Derived.remove_prefix(1);
            const size_t Underscore = Derived.find('_');
            if (Underscore != std::string_view::npos) Derived.remove_prefix(Underscore + 1);
            RowName = Derived;
        }
        std::string Text = RowName + "=" + std::string(Description);
        const int Index = IndexOf(Class);
        if (Index >= 0)
            Rows[Index].Text = std::move(Text);
        else
            Rows.push_back({std::move(Text), Class});
        return true;
    }

    // By short class name first, then by row name, letter case ignored. The
    // name is not trimmed; everything up to its first '_' is dropped.
    const ClassT* FindClass(std::string_view Name) const {
        const size_t Underscore = Name.find('_');
        if (Underscore != std::string_view::npos) Name.remove_prefix(Underscore + 1);
        for (const Row& R : Rows)
            if (SameTextIgnoringCase(Name, ShortClassName(R.Class))) return R.Class;
        for (const Row& R : Rows)
            if (SameTextIgnoringCase(Name, RowName(R.Text))) return R.Class;
        return nullptr;
    }

    // The first row whose class name equals Name exactly (stored settings).
    const ClassT* FindByClassName(std::string_view Name) const {
        for (const Row& R : Rows)
            if (Name == R.Class->ClassName) return R.Class;
        return nullptr;
    }

    // The row name of Class, or its short class name when it has no row.
    std::string RegisteredName(const ClassT* Class) const {
        const int Index = IndexOf(Class);
        return Index >= 0 ? std::string(RowName(Rows[Index].Text)) : ShortClassName(Class);
    }

    // The managers' description: the trimmed row text after its first '=',
    // then ", " when that is not empty, then Suffix.
    std::string Description(const ClassT* Class, const std::string& Suffix) const {
        std::string Result;
        const int Index = IndexOf(Class);
        if (Index >= 0) {
            std::string_view Text = TrimBlanks(Rows[Index].Text);
            const size_t Equals = Text.find('=');
            if (Equals != std::string_view::npos) Text.remove_prefix(Equals + 1);
            Result = Text;
        }
        if (!Result.empty()) Result += ", ";
        return Result + Suffix;
    }

    int Count() const { return static_cast<int>(Rows.size()); }
    const std::string& RowText(int Index) const { return Rows.at(Index).Text; }
    const ClassT* ClassAt(int Index) const { return Rows.at(Index).Class; }
    int IndexOf(const ClassT* Class) const {
        for (size_t I = 0; I < Rows.size(); ++I)
            if (Rows[I].Class == Class) return static_cast<int>(I);
        return -1;
    }

  private:
    struct Row {
        std::string Text;
        const ClassT* Class;
    };
    static std::string_view RowName(std::string_view Text) {
        return Text.substr(0, Text.find('='));
    }

    std::vector<Row> Rows;
};

} // namespace quorvath
