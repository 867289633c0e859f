// The cipher and hash managers: class choice, stored settings, the key hash,
// progress and the description texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "crypto/cipher/blowfish.h"
#include "crypto/hash/ripemd256.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/self_test.h"
#include "crypto/protection/exceptions.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

// No key, class or setting is given, so these are the values a caller gets by default, and asking
// for the object already creates it with the manager's mode.
TEST(CipherManager, ANewManagerUsesBlowfishInCts) {
    TCipherManager Manager;
    EXPECT_EQ(Manager.Mode(), cmCTS);
    EXPECT_EQ(Manager.Algorithm(), "Blowfish");
    EXPECT_EQ(Manager.Description(), "448bit Key");
    EXPECT_EQ(Manager.Description(1), "");
    EXPECT_EQ(Manager.CipherObject()->Mode, cmCTS);
}

// A class name that is not found must not spoil the rest of the settings: the mode stored beside
// it still reaches the object.
TEST(CipherManager, StoredSettingsOfTheMainWindowEndWithBlowfishInCts) {
    struct Case {
        const char* Cipher;
        const char* Mode;
        TCipherMode Expected;
    } Cases[] = {
        {"TCipher_Diamond2Lite", "cmCTS", cmCTS},
        {"tcipher_blowfish", "cmCBC", cmCBC}, // letter case must match exactly
        {"TCipher_Blowfish", "cmOFB", cmOFB},
    };
    for (const Case& C : Cases) {
        TCipherManager Manager;
        Manager.ReadSettings({{"Cipher", C.Cipher}, {"Mode", C.Mode}});
        EXPECT_EQ(Manager.ActiveCipherClass(), &TCipher_Blowfish::Class()) << C.Cipher;
        EXPECT_EQ(Manager.CipherObject()->Mode, C.Expected) << C.Cipher;
    }
}

// Setting a mode alone does not count as choosing a class, so no "Cipher" entry is written at
// first. Asking for the active class settles the default one, and from then on it is stored.
TEST(CipherManager, StoresModeAndOnlyAChosenClass) {
    TCipherManager Manager;
    Manager.SetMode(cmCFB);
    TStoredSettings Settings;
    Manager.WriteSettings(Settings);
    EXPECT_EQ(Settings, (TStoredSettings{{"Mode", "cmCFB"}}));
    Manager.ActiveCipherClass();
    Manager.WriteSettings(Settings);
    EXPECT_EQ(Settings.at("Cipher"), "TCipher_Blowfish");
}

TEST(CipherManager, TheSameClassKeepsTheKeyAnotherLosesIt) {
    TCipherManager Manager;
    Manager.InitKey("key");
    TCipher* Object = Manager.CipherObject();
    // Setting the class that is already active must be a no-op. A rebuilt object would have lost
    // the key set by InitKey, and callers holding the pointer would be left with a stale one.
    Manager.SetActiveCipherClass(&TCipher_Blowfish::Class());
    EXPECT_EQ(Manager.CipherObject(), Object);
    EXPECT_TRUE(Object->HasFlag(cfInitialized));
    Manager.SetAlgorithm("Diamond2Lite");                         // unknown: back to no class...
    // The manager is asked for its object again here; the pointer taken earlier must not be used
    // after the class has changed.
    EXPECT_FALSE(Manager.CipherObject()->HasFlag(cfInitialized)); // ...and a new object
    EXPECT_EQ(Manager.Algorithm(), "Blowfish");
}

// The object is fetched before the mode changes, so this shows the mode being passed on to it and
// not merely used when an object is created.
TEST(CipherManager, ModeReachesAnExistingObjectAtOnce) {
    TCipherManager Manager;
    TCipher* Object = Manager.CipherObject();
    Manager.SetMode(cmECB);
    EXPECT_EQ(Object->Mode, cmECB);
}

// ProgressHook is global, so a handler left in it would be called by later codings, possibly after
// its manager is gone. It has to be empty again both after a normal run and after an exception.
TEST(CipherManager, ProgressHookHoldsTheHandlerOnlyDuringAFile) {
    test::TempDir Dir;
    test::WriteFile(Dir.File("f"), std::string(9000, 'f'));
    TCipherManager Manager;
    int Reports = 0;
    Manager.OnProgress.Routine = [&](TProtection&, int64_t, int64_t) { ++Reports; };
    Manager.InitKey("k");
    Manager.EncryptFile(Dir.File("f"), "");
    // 9000 bytes make pieces of 4096, 4096 and 808.
    EXPECT_EQ(Reports, 5); // start, three pieces, end
    EXPECT_FALSE(ProgressHook);
    EXPECT_THROW(Manager.EncryptFile(Dir.File("missing"), ""), EFileError);
    EXPECT_FALSE(ProgressHook);
}

// The key is checked before the destination is opened, so a refused call leaves no empty file
// behind.
TEST(CipherManager, CodingWithoutAKeyIsRefusedAndCreatesNothing) {
    test::TempDir Dir;
    test::WriteFile(Dir.File("f"), "plain");
    TCipherManager Manager;
    EXPECT_THROW(Manager.EncryptFile(Dir.File("f"), Dir.File("g")), ECipherException);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("g")));
    EXPECT_THROW(Manager.EncryptText("x"), ECipherException);
}

// An unknown hash name ends at the default class too, and that class is what gets stored.
TEST(HashManager, ANewManagerNamesRipeMD256) {
    THashManager Manager;
    EXPECT_EQ(Manager.Algorithm(), "Ripe Message Digest 256");
    EXPECT_EQ(Manager.Description(), "Hash, 256bit Digestsize");
    Manager.SetAlgorithm("no such hash");
    EXPECT_EQ(Manager.ActiveHashClass(), &THash_RipeMD256::Class());
    TStoredSettings Settings;
    Manager.WriteSettings(Settings);
    EXPECT_EQ(Settings, (TStoredSettings{{"Hash", "THash_RipeMD256"}}));
}

// The hash manager is deleted while the cipher manager still refers to it. The cipher manager has
// to drop its pointer at that moment, or the next InitKey would read freed memory.
TEST(HashManager, ACipherManagerTakesItsClassAndForgetsItWhenItGoes) {
    TCipherManager Cipher;
    auto* Hash = new THashManager;
    Cipher.SetHashManager(Hash);
    Cipher.InitKey("k");
    // InitKey is what hands the hash manager's class to the cipher object, which keeps it after
    // the manager is gone.
    EXPECT_EQ(Cipher.CipherObject()->KeyHashClass(), &THash_RipeMD256::Class());
    delete Hash;
    EXPECT_EQ(Cipher.HashManager(), nullptr);
    Cipher.InitKey("k"); // still works, with the class the object has
}

TEST(Component, AnOwnerDestroysWhatItOwns) {
    struct Watched : TComponent {
        bool* Gone;
        Watched(TComponent* Owner, bool* Gone) : TComponent(Owner), Gone(Gone) {}
        ~Watched() override { *Gone = true; }
    };
    // Declared outside the inner scope because the destructor of Watched writes to it as Owner
    // goes.
    bool Gone = false;
    {
        TComponent Owner;
        // Nothing here deletes this object: passing Owner to the constructor hands it over, and
        // the end of the scope destroys both.
        new Watched(&Owner, &Gone);
    }
    EXPECT_TRUE(Gone);
}

TEST(SelfTest, EveryRegisteredClassPasses) {
    const std::vector<TSelfTestResult> Results = RunSelfTest();
    // One result for each registered cipher and hash; without this check an empty list would pass
    // the loop below.
    EXPECT_EQ(Results.size(),
              static_cast<size_t>(CipherRegistry().Count() + HashRegistry().Count()));
    for (const TSelfTestResult& Result : Results)
        EXPECT_TRUE(Result.Passed) << Result.ClassName;
}

} // namespace
} // namespace quorvath
