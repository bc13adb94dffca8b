// The settings dialog: edits the parameter set in place, derives the third
// of mass, weight deflection and spring constant from the two typed last,
// runs the analysis, and on OK stores the settings and signs the
// deflections for the generator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dynamics/static_relation.h"
#include "rig/parameter_set.h"
#include "ui/bitmap.h"
#include "ui/dialog.h"

class SettingsDialog : public ui::Dialog {
public:
    // On template 1001, over the host's main window; `params` is not owned.
    explicit SettingsDialog(ParameterSet* params);
    ~SettingsDialog() override;

    // The oscillation analysis and its time window; 0 when refused.
    virtual int ComputeOscillation(bool quiet);
    // The static relation for `solveFor` (Missing: each quantity that is 0).
    virtual int SolveStaticDeflection(StaticQuantity solveFor, bool quiet);
    // Reads the controls and derives the SI values; 0 when fewer than two of
    // mass, weight deflection and spring constant are positive.
    virtual int CollectInputs();
    // maximumDeflection from the chosen spring's attach bones.
    virtual int UpdateMaximumDeflection();
    // The arrows that show the sign of the two deflections.
    virtual void UpdateDirectionBitmaps();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnMessage(int id, ui::Notification code) override;

public:
    // Every field of the parameter set by its name; bones and the model by
    // their names.
    void Dump(ui::DumpContext& context) const override;

private:
    void OnAbout();
    void OnCalculate();
    void OnAllSpringsSame();
    void OnStopAtEndtime();
    void OnMassUpdate();
    void OnWeightDeflectionUpdate();
    void OnSpringConstantUpdate();
    void OnExtraDeflectionUpdate();
    void OnMassKillFocus();
    void OnWeightDeflectionKillFocus();
    void OnSpringConstantKillFocus();
    void OnExtraDeflectionKillFocus();
    void OnPaint();

    // Leaving an edited mass, weight deflection or spring constant field.
    void RecordEdit(StaticQuantity q, int& edited);
    void FillMasterList();
    HBone* ListedMaster() const;
    // The masters of the springs that OK would animate; null for none chosen.
    std::vector<HBone*> ChosenMasters() const;
    // False, after telling the user, when a spring that OK would animate
    // lacks a companion bone.
    bool ChosenSpringsComplete();
    bool IsChecked(int id) const;
    void EnableControl(int id, bool enabled);
    // The error of string `id` (its text made already when it has inserts),
    // under the error caption.
    void ShowError(int id);
    void ShowError(int id, const std::string& text);
    // The warning of string `id` (its text made already when it has
    // inserts), under the warning caption.
    void ShowWarning(int id);
    void ShowWarning(int id, const std::string& text);

    static const ui::MessageMapEntry<SettingsDialog> kMessageMap[];

    ParameterSet* params;
    int massEdited = 0;
    int weightDeflectionEdited = 0;
    int springConstantEdited = 0;
    int extraDeflectionEdited = 0;
    StaticQuantity previousEdit = StaticQuantity::Mass;
    StaticQuantity latestEdit = StaticQuantity::WeightDeflection;
    // Whether the chosen spring has a maximum deflection to show.
    bool maximumKnown = false;
    // Each arrow is loaded once per dialog; paints only switch between them.
    std::unique_ptr<ui::Bitmap> negativeArrow;
    std::unique_ptr<ui::Bitmap> positiveArrow;
};
