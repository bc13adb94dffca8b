// The host's scene, project and progress operations (the Plugin library).
// Host objects belong to the host: the plug-in only refers to them, never
// creates or deletes them, hence the protected destructors.
#pragma once

#include "host/hostapi.h"
#include "host/types.h"

class HNamedObject {
public:
    virtual const char* GetName() const = 0;

protected:
    ~HNamedObject() = default;
};

class HAnimObject : public HNamedObject {
public:
    // Non-zero for an object of the host's library (a cache), 0 for others.
    virtual int IsCache() const = 0;

protected:
    ~HAnimObject() = default;
};

class HVectorProperty {
public:
    // The property's static value (a bone's pivot, in centimetres).
    virtual Vector GetValue() const = 0;
    // The animated value at a time, whether or not a key lies there.
    virtual Vector GetValue(Time time) const = 0;
    // Creates the key at that tick or replaces its value. The last argument
    // is reserved and always 0.
    virtual void StoreValue(Time time, const Vector& value, int reserved) = 0;
    // Optional: non-zero with `from` set when the host knows a time from
    // which the animated value stays as it is at that time (its last key),
    // 0 when it does not say. A host without it keeps this answer, and a
    // caller then reads the value wherever it needs it.
    virtual int GetSteadyFrom(Time& from) const {
        (void)from;
        return 0;
    }

protected:
    ~HVectorProperty() = default;
};

class HTransformProperty {
public:
    virtual HVectorProperty* GetTranslate() = 0;

protected:
    ~HTransformProperty() = default;
};

class HBoneCache {
public:
    virtual HVectorProperty* GetPivot() = 0;

protected:
    ~HBoneCache() = default;
};

class HBone : public HAnimObject {
public:
    // First child and next sibling in a stable order, null after the last.
    virtual HBone* GetChildBone() = 0;
    virtual HBone* GetSiblingBone() = 0;
    virtual HBoneCache* GetBoneCache() = 0;
    virtual HTransformProperty* GetTransform() = 0;

protected:
    ~HBone() = default;
};

class HModel : public HAnimObject {
public:
    // The bone of that name, matched without regard to letter case, or null.
    virtual HBone* FindBone(const char* name) = 0;

protected:
    ~HModel() = default;
};

class HModelCache : public HModel {
public:
    virtual int CountBones() = 0;

protected:
    ~HModelCache() = default;
};

class HProject {
public:
    virtual float GetFPS() const = 0;
    virtual void UpdateAllViews(int all) = 0;

protected:
    ~HProject() = default;
};

class HProgressBar {
public:
    virtual int Initialize() = 0;
    virtual void SetMessage1(const char* text) = 0;
    virtual void SetMessage2(const char* text) = 0;
    // A percentage from 0 to 100.
    virtual void SetProgress(int percent) = 0;
    virtual void Uninitialize() = 0;

protected:
    ~HProgressBar() = default;
};

// Time display modes reported by GetTimeMode.
enum HostTimeMode : int { kTimeModeSmpte = 0, kTimeModeFrames = 1, kTimeModeCels = 2 };

// Length units reported by GetMeasurementUnits.
enum HostMeasurementUnit : int {
    kUnitCentimetre = 0,
    kUnitMillimetre = 1,
    kUnitMetre = 2,
    kUnitInch = 3,
    kUnitFoot = 4,
    kUnitYard = 5,
    kUnitKilometre = 6,
};

HOST_PLUGIN_API HProject* GetHProject();
// Null when the host has no progress bar to offer.
HOST_PLUGIN_API HProgressBar* GetProgressBar();
HOST_PLUGIN_API int GetTimeMode();
HOST_PLUGIN_API int GetMeasurementUnits();
HOST_PLUGIN_API HWND GetMainApplicationWnd();
HOST_PLUGIN_API void RefreshAllTrees();
