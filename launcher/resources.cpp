#include "launcher/resources.h"

namespace {
// Two blanks after each full stop, as the texts have always been written.
constexpr char kCaption[] = "Setup";
constexpr char kNoLanguage[] =
    "The default language directory can not be found.  Please contact your software vendor.";
constexpr char kNoProgram[] =
    "The setup program could not be found.  Please contact your software vendor.";
}  // namespace

extern const K32Resource launcherResources[] = {
    {RT_STRING, 100, 1033, kCaption, sizeof kCaption - 1},
    {RT_STRING, 101, 1033, kNoLanguage, sizeof kNoLanguage - 1},
    {RT_STRING, 102, 1033, kNoProgram, sizeof kNoProgram - 1},
};
extern const uint32_t launcherResourceCount = 3;
