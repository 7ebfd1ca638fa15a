// Linked into the simulator variant in build/sim/with-dependency only: the
// variant imports simDependencyMark from sim_dependency.dll, so the loader
// must find that DLL for the bridge to load at all.
extern "C" __declspec(dllimport) int simDependencyMark(void);

namespace {

const int gDependencyMark = simDependencyMark();

}  // namespace

extern "C" int simDependencyLoaded(void) {
    return gDependencyMark;
}
