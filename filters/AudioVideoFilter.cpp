/*
 * Turns the streams of a media file into list boxes and writes the user's picks into a
 * CVideoEffectParameter. Building lists the streams, sorts them by type and adds the rows;
 * updating recognises a row by its label text. Both directions share the four labels translated in
 * the constructor, so a row must come back under exactly the text it was added with.
 */
#include "filters/AudioVideoFilter.h"

#include "filters/MediaStreams.h"
#include "filters/ParameterRows.h"
#include "filters/VideoEffectParameter.h"
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementValue.h"
#include "resources/ResourceLibrary.h"

#include <cstdio>
#include <exception>

namespace Lumivex::Filter
{
using Lumivex::Window::CListBoxValue;
using Lumivex::Window::CTreeElementValueInt;

CAudioVideoFilter::CAudioVideoFilter()
    : audioLabel(CResourceLibrary::GetTranslation("LBLPARAMETERAUDIO", 1)),
      videoLabel(CResourceLibrary::GetTranslation("LBLPARAMETERVIDEO", 1)),
      subtitleLabel(CResourceLibrary::GetTranslation("LBLSUBTITLE", 1)),
      showSubtitleLabel(CResourceLibrary::GetTranslation("LBLSHOWSUBTITLE", 1))
{
}

void CAudioVideoFilter::BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& picture,
                                           const wxString& name, IFiltreEffectInterface* tree)
{
    if (picture.empty())
        return;
    BuildParameterTreeFromFile(effectParameter, name, tree);
}

void CAudioVideoFilter::BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& name,
                                                   IFiltreEffectInterface* tree)
{
    // The cast also gives null for a record of another type, which then gets no rows.
    auto* record = dynamic_cast<CVideoEffectParameter*>(effectParameter);
    if (record == nullptr || tree == nullptr)
        return;
    std::vector<CMediaStreamEntry> streams;
    try
    {
        streams = GetMediaStreams(name);
    }
    catch (const std::exception& e)
    {
        // The panel stays usable without track rows.
        fprintf(stderr, "%s\n", e.what());
        return;
    }

    // What one list box needs. The selection is a position within choices, not a stream index.
    struct Kind
    {
        std::vector<CListBoxValue> choices;
        int selected = 0;
    };
    Kind audio;
    Kind video;
    Kind subtitle;
    for (const CMediaStreamEntry& entry : streams)
    {
        // A stream of any other type gives null and is left out of the panel.
        Kind* kind = entry.type == CMediaStreamEntry::AUDIO      ? &audio
                     : entry.type == CMediaStreamEntry::VIDEO    ? &video
                     : entry.type == CMediaStreamEntry::SUBTITLE ? &subtitle
                                                                 : nullptr;
        if (kind == nullptr)
            continue;
        // This must come before the append, while the size still equals the position the entry is
        // about to take: with two audio tracks already listed, a selected third one gives 2. If
        // several are marked, the last wins; if none is, the first choice stays selected.
        if (entry.selected)
            kind->selected = static_cast<int>(kind->choices.size());
        // The stream index goes along because it differs from the list position. With video as
        // stream 0 and audio as streams 1 and 2, the second audio choice sits at position 1 but
        // means stream 2.
        AppendChoice(kind->choices, wxString::FromUTF8(entry.label.c_str()), entry.index);
    }

    const auto addList = [tree](const wxString& label, Kind& kind) {
        // The choices are locals of this method, so the tree may use the pointer only until the
        // method returns. The same holds for the address of shown below.
        tree->AddTreeInfos(label, new CTreeElementValueInt(kind.selected), &kind.choices,
                           IFiltreEffectInterface::VALUE_CHOICE_LIST, IFiltreEffectInterface::WIDGET_LISTBOX);
    };
    // These two rows are added even when the file has no such track, then with an empty list; only
    // the subtitle rows depend on a track being there.
    addList(audioLabel, audio);
    addList(videoLabel, video);
    if (subtitle.choices.empty())
        return;
    bool shown = record->enableSubtitle != 0;
    tree->AddTreeInfos(showSubtitleLabel, new CTreeElementValueInt(record->enableSubtitle), &shown,
                       IFiltreEffectInterface::VALUE_BOOL, IFiltreEffectInterface::WIDGET_CHECKBOX);
    addList(subtitleLabel, subtitle);
}

void CAudioVideoFilter::UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                                        const wxString& key)
{
    auto* record = dynamic_cast<CVideoEffectParameter*>(effectParameter);
    if (record == nullptr || value == nullptr)
        return;
    const int chosen = static_cast<int>(RowValueNumber(value));
    if (key == audioLabel)
    {
        // The flag is raised on every pick, even if the index is the one already stored. The
        // subtitle switch below has no such flag.
        record->audioStream = chosen;
        record->audioStreamChanged = 1;
    }
    else if (key == videoLabel)
    {
        record->videoStream = chosen;
        record->videoStreamChanged = 1;
    }
    else if (key == subtitleLabel)
    {
        record->subtitleStream = chosen;
        record->subtitleStreamChanged = 1;
    }
    else if (key == showSubtitleLabel)
    {
        record->enableSubtitle = chosen;
    }
}
}
