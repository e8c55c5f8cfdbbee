-- Feature toggles handed to the correction engine at start-up. Only the
-- "settings" table is read; it is data, never run.
settings = {
    -- Cross-talk aware noise model for raw files.
    ImprovedCrossTalk = true,
    -- Local corrections (masks, brushes) in processing.
    UseLocalCorrections = true,
    -- Linear DNG output.
    DNGExport = true,
    -- Worker threads for one image; 0 lets the engine use every core.
    WorkerThreads = 0,
    -- Largest output side, in pixels, the engine accepts.
    OutputImageMaxSize = 65000,
}
