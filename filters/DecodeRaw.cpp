/*
 * Develops a raw file with settings the user edits in a parameter tree. One static table ties each
 * setting's label to a field of the record, and both directions use it: building the tree reads
 * the fields through it, and an edited row is written back through it. BuildParameterTree opens
 * the decoder that all later development needs, so before it there is nothing to preview or apply.
 * An edit only marks the record as changed; the next preview call does the slow development and
 * clears the mark. Applying develops again from the same record.
 */
#include "filters/DecodeRaw.h"

#include "filters/FiltreEffectInterface.h"
#include "filters/ParameterRows.h"
#include "libPicture/RawPicture.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapDisplay.h"
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementValue.h"
#include "resources/ResourceLibrary.h"

#include <wx/busyinfo.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Lumivex::Filter;
using Lumivex::Window::CListBoxValue;
using Lumivex::Window::CTreeElementValue;
using Lumivex::Window::CTreeElementValueBool;
using Lumivex::Window::CTreeElementValueFloat;
using Lumivex::Window::CTreeElementValueInt;

namespace
{
// How a row shows its field and how a value comes back into it.
enum class Form
{
    Int,        // int field, int slider or list box
    Tenfold,    // float field shown × 10 on an int slider
    WholePart,  // float field shown by its whole part on an int slider
    Float,      // float field on a float slider
    Check       // int or bool field on a check box
};

// The values a slider offers, or the choices of a list box.
enum class Offer
{
    None,
    A,  // 0 … 9
    B,  // −100 … 100
    C,  // −100 … 0
    D,  // 1.0 … 9.9 by 0.1
    E,  // 0.01 … 0.99 by 0.01
    F,  // 0.25 … 7.75 by 0.25
    G,  // 0.1 … 0.9 by 0.1
    Fbdd,
    Demosaic
};

// The C++ type behind the untyped pointer a row returns. The compiler cannot check it, so it must
// agree with the field: a bool read as an int would take in neighbouring bytes.
enum class Type
{
    Int,
    Float,
    Bool
};

struct Row
{
    // The resource key, not the text compared later: UpdateParameter matches its translation, kept
    // in labels.
    const char* key;
    // The form also fixes the type SetField writes: Int needs an int field, Tenfold, WholePart and
    // Float need a float one. Only Check looks at the type column.
    Form form;
    Offer offer;
    // Passed on by Float rows alone.
    int decimals;
    Type type;
    // Takes the record as an argument, so the one constant table serves whichever record is being
    // edited.
    void* (*field)(CDecodeRawParameter&);
    bool inTree;  // the user flip is set by key alone, it has no row
};

// A lambda without captures converts to the plain function pointer in Row. Unlike a pointer to
// member, it can also reach a single array element such as userMul[2].
#define RAW_FIELD(expr) [](CDecodeRawParameter& p) -> void* { return &p.expr; }

// In the order in which the labels are matched; the tree shows them in the
// same order.
const Row rows[] = {
    {"LBLEFFECTBRIGHTNESS", Form::Float, Offer::D, 1, Type::Float, RAW_FIELD(bright), true},
    {"LBLEFFECTHIGHLIGHT", Form::Int, Offer::A, 0, Type::Int, RAW_FIELD(highlight), true},
    {"LBLEFFECTTHRESHOLD", Form::Tenfold, Offer::B, 0, Type::Float, RAW_FIELD(threshold), true},
    {"LBLEFFECTAUTOWB", Form::Check, Offer::None, 0, Type::Int, RAW_FIELD(useAutoWb), true},
    {"LBLEFFECTCAMERAWB", Form::Check, Offer::None, 0, Type::Int, RAW_FIELD(useCameraWb), true},
    {"LBLEFFECTHALFSIZE", Form::Check, Offer::None, 0, Type::Int, RAW_FIELD(halfSize), true},
    {"LBLEFFECTUSECAMERAMATRIX", Form::Check, Offer::None, 0, Type::Int, RAW_FIELD(useCameraMatrix), true},
    {"LBLEFFECTENABLEREDMULTIPLIER", Form::Check, Offer::None, 0, Type::Bool, RAW_FIELD(enableRedMultiplier), true},
    {"LBLEFFECTREDMULTIPLIER", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(redMultiplier), true},
    {"LBLEFFECTENABLEGREENMULTIPLIER", Form::Check, Offer::None, 0, Type::Bool, RAW_FIELD(enableGreenMultiplier), true},
    {"LBLEFFECTGREENMULTIPLIER", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(greenMultiplier), true},
    {"LBLEFFECTUSERMULTIPLIERRED", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userMul[0]), true},
    {"LBLEFFECTUSERMULTIPLIERGREEN", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userMul[1]), true},
    {"LBLEFFECTUSERMULTIPLIERBLUE", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userMul[2]), true},
    {"LBLUserMultiOther", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userMul[3]), true},
    {"LBLUserFlip", Form::Int, Offer::None, 0, Type::Int, RAW_FIELD(userFlip), false},
    {"LBLUserInterpolation", Form::Int, Offer::Demosaic, 0, Type::Int, RAW_FIELD(userQual), true},
    {"LBLUserBlack", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userBlack), true},
    {"LBLUserBlackChannelRed", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userCblack[0]), true},
    {"LBLUserBlackChannelGreen", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userCblack[1]), true},
    {"LBLUserBlackChannelBlue", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userCblack[2]), true},
    {"LBLUserBlackChannelOther", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(userCblack[3]), true},
    {"LBLUserSaturation", Form::Int, Offer::C, 0, Type::Int, RAW_FIELD(userSat), true},
    {"LBLmed_passes", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(medPasses), true},
    {"LBLnoautobright", Form::Check, Offer::None, 0, Type::Bool, RAW_FIELD(noAutoBright), true},
    {"LBLauto_bright_thr", Form::WholePart, Offer::B, 0, Type::Float, RAW_FIELD(autoBrightThr), true},
    {"LBLadjust_maximum_thr", Form::Float, Offer::E, 2, Type::Float, RAW_FIELD(adjustMaximumThr), true},
    {"LBLfuji_rotate", Form::Check, Offer::None, 0, Type::Bool, RAW_FIELD(fujiRotate), true},
    {"LBLgreen_matching", Form::Check, Offer::None, 0, Type::Int, RAW_FIELD(greenMatching), true},
    {"LBLdcb_iterations", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(dcbIterations), true},
    {"LBLdcb_enhance_fl", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(dcbEnhanceFl), true},
    {"LBLfbdd_noiserd", Form::Int, Offer::Fbdd, 0, Type::Int, RAW_FIELD(fbddNoiserd), true},
    {"LBLes_med_passes", Form::Int, Offer::B, 0, Type::Int, RAW_FIELD(medPasses), true},
    {"LBLexp_correc", Form::Check, Offer::None, 0, Type::Bool, RAW_FIELD(expCorrec), true},
    {"LBLexp_shift", Form::Float, Offer::F, 2, Type::Float, RAW_FIELD(expShift), true},
    {"LBLexp_preser", Form::Float, Offer::G, 1, Type::Float, RAW_FIELD(expPreser), true},
};

#undef RAW_FIELD

// Both ends are included, so -100 to 100 gives 201 values.
std::vector<int> IntRange(int first, int last)
{
    std::vector<int> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

// numerator / denominator for each numerator: every entry is the float
// nearest its decimal value, as the records' literals are, so that a row
// finds its field's value in the list.
std::vector<float> FloatRange(int firstNumerator, int lastNumerator, double denominator)
{
    std::vector<float> values;
    for (int n = firstNumerator; n <= lastNumerator; ++n)
        values.push_back(static_cast<float>(n / denominator));
    return values;
}

// An offer with no integer range gives an empty list, to which AddRow still passes the current
// value.
std::vector<int> IntOffer(Offer offer)
{
    switch (offer)
    {
    case Offer::A:
        return IntRange(0, 9);
    case Offer::B:
        return IntRange(-100, 100);
    case Offer::C:
        return IntRange(-100, 0);
    default:
        return {};
    }
}

std::vector<float> FloatOffer(Offer offer)
{
    switch (offer)
    {
    case Offer::D:
        return FloatRange(10, 99, 10.0);
    case Offer::E:
        return FloatRange(1, 99, 100.0);
    case Offer::F:
        return FloatRange(1, 31, 4.0);
    case Offer::G:
        return FloatRange(1, 9, 10.0);
    default:
        return {};
    }
}

// Each choice's value equals its index in the array. The order of the texts therefore decides
// which number reaches the record, and a new text must also raise the loop's bound.
std::vector<CListBoxValue> ChoiceOffer(Offer offer)
{
    std::vector<CListBoxValue> choices;
    static const char* const fbdd[] = {"do not use", "light FBDD reduction", "full FBDD reduction"};
    static const char* const demosaic[] = {
        "linear interpolation",       "VNG interpolation", "PPG interpolation",
        "AHD interpolation",          "DCB interpolation", "Modified AHD interpolation",
        "AFD interpolation (5-pass)", "VCD interpolation", "Mixed VCD/Modified AHD interpolation",
        "LMMSE interpolation",        "AMaZE intepolation"};
    if (offer == Offer::Fbdd)
        for (int i = 0; i < 3; ++i)
            CDecodeRaw::AddChoice(choices, fbdd[i], i);
    if (offer == Offer::Demosaic)
        for (int i = 0; i < 11; ++i)
            CDecodeRaw::AddChoice(choices, demosaic[i], i);
    return choices;
}

// Reads any of the three value kinds as an int; the number from GetType selects the cast, so it
// has to match the object's real class. A float loses its fraction, 2.9 giving 2, and an unknown
// kind counts as 0. The pointer must not be null, which UpdateParameter checks.
int IntOf(const CTreeElementValue* value)
{
    switch (value->GetType())
    {
    case 1:
        return static_cast<const CTreeElementValueInt*>(value)->value;
    case 2:
        return static_cast<int>(static_cast<const CTreeElementValueFloat*>(value)->value);
    case 3:
        return static_cast<const CTreeElementValueBool*>(value)->value ? 1 : 0;
    default:
        return 0;
    }
}

// Keeps the fraction of a float value; the other kinds pass through IntOf, so a ticked box gives
// 1.0.
float FloatOf(const CTreeElementValue* value)
{
    if (value->GetType() == 2)
        return static_cast<const CTreeElementValueFloat*>(value)->value;
    return static_cast<float>(IntOf(value));
}

// The way back from the tree into the record, undoing the scaling AddRow applied for the row's
// form. Values are stored as they come, without a check against the offered range.
void SetField(const Row& row, CDecodeRawParameter& record, const CTreeElementValue* value)
{
    void* field = row.field(record);
    switch (row.form)
    {
    // The slider counts tenths: position 7 is stored as 0.7 and -100 as -10.0.
    case Form::Tenfold:
        *static_cast<float*>(field) = static_cast<float>(IntOf(value) * 0.1);
        return;
    // Only whole numbers can come back, so a fraction the field had is lost at the first edit of
    // this row.
    case Form::WholePart:
        *static_cast<float*>(field) = static_cast<float>(IntOf(value));
        return;
    case Form::Float:
        *static_cast<float*>(field) = FloatOf(value);
        return;
    // The field can be a bool or an int flag, and the store must have the matching width. Any
    // value other than 0 becomes 1 or true.
    case Form::Check:
        if (row.type == Type::Bool)
            *static_cast<bool*>(field) = IntOf(value) != 0;
        else
            *static_cast<int*>(field) = IntOf(value) != 0 ? 1 : 0;
        return;
    case Form::Int:
        *static_cast<int*>(field) = IntOf(value);
        return;
    }
}

// Reads by the declared type and not by the form, since check boxes stand for both bool and int
// fields. A float is cut towards zero, so 0.25 shows as 0 on a WholePart row; the field itself is
// left alone.
int IntFieldOf(const Row& row, CDecodeRawParameter& record)
{
    void* field = row.field(record);
    switch (row.type)
    {
    case Type::Bool:
        return *static_cast<bool*>(field) ? 1 : 0;
    case Type::Float:
        return static_cast<int>(*static_cast<float*>(field));
    case Type::Int:
        break;
    }
    return *static_cast<int*>(field);
}

// Adds one row showing the field's present value. The record is only read here, so building the
// tree changes no setting. The lists and flags handed over by address are locals, good only until
// this call returns.
void AddRow(const Row& row, const wxString& label, CDecodeRawParameter& record, IFiltreEffectInterface& tree)
{
    void* field = row.field(record);
    const int slider = IFiltreEffectInterface::WIDGET_SLIDER;
    switch (row.form)
    {
    case Form::Float:
    {
        const float current = *static_cast<float*>(field);
        std::vector<float> offered = FloatOffer(row.offer);
        // Nothing limits a record to the offered steps, so the current value is passed in before
        // the slider gets its list.
        InsertInOrder(offered, current);
        tree.AddTreeInfos(label, new CTreeElementValueFloat(current, row.decimals), &offered,
                          IFiltreEffectInterface::VALUE_FLOAT_LIST, slider);
        return;
    }
    case Form::Tenfold:
    case Form::WholePart:
    case Form::Int:
    {
        int current = IntFieldOf(row, record);
        // Rounded: 0.7 is stored a little under and must show as 7 again.
        if (row.form == Form::Tenfold)
            current = static_cast<int>(std::lround(*static_cast<float*>(field) * 10.0));
        // These two offers are lists of texts and need the list box; the other integer rows go on
        // to the slider below.
        if (row.offer == Offer::Fbdd || row.offer == Offer::Demosaic)
        {
            std::vector<CListBoxValue> choices = ChoiceOffer(row.offer);
            // The row holds a position in the list and not the field's value. A value that matches
            // no choice leaves the position at 0, the first text.
            int position = 0;
            for (size_t i = 0; i < choices.size(); ++i)
                if (choices[i].value == current)
                    position = static_cast<int>(i);
            tree.AddTreeInfos(label, new CTreeElementValueInt(position), &choices,
                              IFiltreEffectInterface::VALUE_CHOICE_LIST, IFiltreEffectInterface::WIDGET_LISTBOX);
            return;
        }
        std::vector<int> offered = IntOffer(row.offer);
        InsertInOrder(offered, current);
        tree.AddTreeInfos(label, new CTreeElementValueInt(current), &offered, IFiltreEffectInterface::VALUE_INT_LIST,
                          slider);
        return;
    }
    case Form::Check:
    {
        // The row's value is an int of 0 or 1 even for a bool field; SetField turns it back into
        // the field's own type.
        bool checked = IntFieldOf(row, record) != 0;
        tree.AddTreeInfos(label, new CTreeElementValueInt(checked ? 1 : 0), &checked,
                          IFiltreEffectInterface::VALUE_BOOL, IFiltreEffectInterface::WIDGET_CHECKBOX);
        return;
    }
    }
}

// LibRaw's own chromatic aberration factor: no correction.
constexpr int kNoAberration = 1;
}

// One label for each table row, hidden ones included, because labels and rows are walked with the
// same index. Skipping a row here would send later edits to the wrong fields.
CDecodeRaw::CDecodeRaw()
{
    for (const Row& row : rows)
        labels.push_back(CResourceLibrary::GetTranslation(row.key, 1));
}

CDecodeRaw::~CDecodeRaw()
{
    delete decoder;
}

wxString CDecodeRaw::GetFilterLabel() const
{
    return CResourceLibrary::GetTranslation("LBLBLACKROOM", 1);
}

CEffectParameter* CDecodeRaw::GetEffectPointer() const
{
    return new CDecodeRawParameter();
}

void CDecodeRaw::AddChoice(std::vector<CListBoxValue>& choices, const wxString& label, const int& value)
{
    AppendChoice(choices, label, value);
}

// Copies the record into the decoder's options field by field. A setting added to the record has
// no effect on the development until it is copied here too.
CRawDevelopOptions CDecodeRaw::ToDevelopOptions(const CDecodeRawParameter& r)
{
    CRawDevelopOptions o;
    o.brightness = r.bright;
    o.highlightMode = r.highlight;
    o.noiseThreshold = r.threshold;
    o.autoWhiteBalance = r.useAutoWb;
    o.cameraWhiteBalance = r.useCameraWb;
    o.halfSize = r.halfSize;
    o.cameraMatrix = r.useCameraMatrix;
    // The decoder leaves a factor as it was while its flag is down: an
    // unticked or non-positive factor is set to LibRaw's neutral one, so that
    // unticking undoes a correction and LibRaw never divides by zero.
    o.redAberrationOn = true;
    // Ticked with 3 gives 3; ticked with 0 or -5, or unticked with 3, gives 1.
    o.redAberration = r.enableRedMultiplier && r.redMultiplier > 0 ? r.redMultiplier : kNoAberration;
    o.blueAberrationOn = true;
    o.blueAberration = r.enableGreenMultiplier && r.greenMultiplier > 0 ? r.greenMultiplier : kNoAberration;
    for (int i = 0; i < 4; ++i)
    {
        o.userMultipliers[i] = r.userMul[i];
        o.channelBlack[i] = r.userCblack[i];
    }
    // This setting has no row in the tree, so it keeps the record's value unless UpdateParameter
    // is called with its label.
    o.flip = r.userFlip;
    o.demosaicQuality = r.userQual;
    o.blackLevel = r.userBlack;
    o.saturationLevel = r.userSat;
    o.medianPasses = r.medPasses;
    o.noAutoBrightness = r.noAutoBright;
    o.autoBrightnessThreshold = r.autoBrightThr;
    o.adjustMaximumThreshold = r.adjustMaximumThr;
    o.fujiRotate = r.fujiRotate;
    o.greenMatching = r.greenMatching;
    o.dcbIterations = r.dcbIterations;
    o.dcbEnhance = r.dcbEnhanceFl;
    o.fbddNoiseReduction = r.fbddNoiserd;
    o.exposureCorrection = r.expCorrec;
    o.exposureShift = r.expShift;
    o.exposurePreservation = r.expPreser;
    return o;
}

void CDecodeRaw::BuildParameterTreeFromFile(CEffectParameter*, const wxString&, IFiltreEffectInterface*)
{
}

void CDecodeRaw::BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& picture, const wxString& name,
                                    IFiltreEffectInterface* tree)
{
    source = picture;
    filename = name;
    // A decoder holds a whole unpacked file: the earlier one goes first.
    delete decoder;
    // Cleared at once, so that the destructor does not delete the old decoder a second time if
    // creating the new one throws.
    decoder = nullptr;
    // The named buffer keeps the UTF-8 bytes alive while the string is built from them.
    const wxScopedCharBuffer path = name.utf8_str();
    decoder = new CRawDecoder(std::string(path.data(), path.length()));

    // Checked only after the decoder is in place: without a record or a tree no rows appear, but
    // RestoreSource can still develop the file.
    auto* record = dynamic_cast<CDecodeRawParameter*>(effectParameter);
    if (record == nullptr || tree == nullptr)
        return;
    for (size_t i = 0; i < std::size(rows); ++i)
        if (rows[i].inTree)
            AddRow(rows[i], labels[i], *record, *tree);
}

// Writes an edited value into the field whose translated label equals the key. The first match
// wins, so of two rows with the same translated text only the earlier one can be reached.
void CDecodeRaw::UpdateParameter(CEffectParameter* effectParameter, CTreeElementValue* value, const wxString& key)
{
    auto* record = dynamic_cast<CDecodeRawParameter*>(effectParameter);
    if (record == nullptr)
        return;
    if (value != nullptr)
    {
        for (size_t i = 0; i < std::size(rows); ++i)
        {
            if (labels[i] == key)
            {
                SetField(rows[i], *record, value);
                break;
            }
        }
    }
    // Set even when the value is null or the key matches no row, so a call with no value serves to
    // ask for a fresh development.
    record->changed = true;
}

// Runs the decoder with the record's settings, or with no options at all when the record is null.
// The result is a new picture that passes to the caller, or null when there is no decoder or the
// development fails.
CPicture* CDecodeRaw::Develop(const CDecodeRawParameter* record)
{
    if (decoder == nullptr)
        return nullptr;
    CPicture* picture = nullptr;
    if (record != nullptr)
    {
        const CRawDevelopOptions options = ToDevelopOptions(*record);
        picture = decoder->DevelopPicture(&options);
    }
    else
    {
        picture = decoder->DevelopPicture(nullptr);
    }
    if (picture == nullptr)
        return nullptr;
    // A picture object can come back without a usable image; it is freed here so that callers need
    // to test for null only.
    if (!picture->IsOk())
    {
        delete picture;
        return nullptr;
    }
    // The display takes the name over from a picture shown without reset.
    picture->SetFilename(filename);
    return picture;
}

void CDecodeRaw::ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet*,
                                          Lumivex::FiltreEffet::CDraw*)
{
    auto* record = dynamic_cast<CDecodeRawParameter*>(effectParameter);
    // Without this test on the mark, every preview call would develop the file again.
    if (record == nullptr || display == nullptr || decoder == nullptr || !record->changed)
        return;
    if (CPicture* developed = Develop(record))
    {
        // The flag stays true until a development succeeds, so a failed first attempt does not use
        // up the reset.
        display->UpdateBitmap(developed, firstDevelopment);
        firstDevelopment = false;
    }
    // Cleared after a failure as well: the same settings are not tried again at each preview, only
    // after the next UpdateParameter.
    record->changed = false;
}

// Shows the file as the decoder develops it without options, with a reset each time. The record is
// not involved, so its settings survive.
void CDecodeRaw::RestoreSource(IBitmapDisplay* display)
{
    if (display == nullptr || decoder == nullptr)
        return;
    if (CPicture* developed = Develop(nullptr))
        display->UpdateBitmap(developed, true);
}

// Develops afresh whether or not the record is marked as changed, and leaves the mark as it is.
// The display is only tested for null; the picture goes back to the caller and is not shown here.
CPicture* CDecodeRaw::ApplyEffect(CEffectParameter* effectParameter, IBitmapDisplay* display)
{
    auto* record = dynamic_cast<CDecodeRawParameter*>(effectParameter);
    if (record == nullptr || display == nullptr || decoder == nullptr)
        return nullptr;
    // The message stays up for as long as this object lives, which is until Develop has finished
    // and the method returns.
    wxBusyInfo busy(CResourceLibrary::GetTranslation("LBLBUSYINFO", 1));
    return Develop(record);
}
