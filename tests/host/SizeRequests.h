#pragma once
// What a test host records of the editor's requests for a window size
// (audioMasterSizeWindow, on the user-interface thread), and its answer:
// 0, a host that does not resize, unless a test says.
#include <vector>

#include "vst/AEffect.h"

namespace hostsize {

struct SizeRequest {
    VstInt32 width;
    VstIntPtr height;
};
inline std::vector<SizeRequest>& sizeRequests() {
    static std::vector<SizeRequest> requests;
    return requests;
}
inline VstIntPtr& sizeAnswer() {
    static VstIntPtr answer = 0;
    return answer;
}

}  // namespace hostsize
