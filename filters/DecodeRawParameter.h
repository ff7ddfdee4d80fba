#pragma once
// Settings of a new development of a camera RAW file; each field stands for
// the LibRaw output option named beside it.

#include "filters/EffectParameter.h"

class CDecodeRawParameter : public CEffectParameter
{
public:
    float bright = 1.0f;      // bright
    int highlight = 0;        // highlight
    float threshold = 1.0f;   // threshold
    int useAutoWb = 1;        // use_auto_wb
    int useCameraWb = 1;      // use_camera_wb
    int halfSize = 0;         // half_size
    int useCameraMatrix = 1;  // use_camera_matrix
    // A new development is due. Hides the base's flag of the same name,
    // which stays false as for every record.
    bool changed = true;
    int greenMultiplier = 0;  // aber[2] while enabled; 0 or less: no correction
    int redMultiplier = 0;    // aber[0] while enabled; 0 or less: no correction
    bool enableGreenMultiplier = false;
    bool enableRedMultiplier = false;
    int userMul[4] = {0, 0, 0, 0};     // user_mul
    int userFlip = -1;                 // user_flip
    int userQual = 0;                  // user_qual
    int userBlack = -1;                // user_black
    int userCblack[4] = {0, 0, 0, 0};  // user_cblack
    int userSat = 0;                   // user_sat
    int medPasses = 0;                 // med_passes
    bool noAutoBright = false;         // no_auto_bright
    float autoBrightThr = 0.0f;        // auto_bright_thr
    float adjustMaximumThr = 0.75f;    // adjust_maximum_thr
    bool fujiRotate = false;           // use_fuji_rotate
    int greenMatching = 0;             // green_matching
    int dcbIterations = -1;            // dcb_iterations
    int dcbEnhanceFl = 0;              // dcb_enhance_fl
    int fbddNoiserd = 0;               // fbdd_noiserd
    bool expCorrec = false;            // exp_correc
    float expShift = 1.0f;             // exp_shift
    float expPreser = 0.0f;            // exp_preser
};
