# Sources that compile on their own in a unity build (cmake/Unity.cmake),
# each with the reason it cannot share a batch. Many split implementation
# files name their class `C` (and its delegate's operations `Op`) at
# namespace scope; two such files of different classes cannot share a unit.
# A new clash shows as a "redefinition", "conflicting declaration" or
# "ambiguous" error in a Unity/<target>/unity_batchN.cpp unit of the build
# folder: rename the file-local helper, or add the file here with its reason.
set(TROVIX_UNITY_EXCLUDED
  # `using C` names another class than the files of its batch do
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController_KeysReply.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController_Parsers.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Common.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.cpp
  DRLibrary/Wrapper/ZAZezovaController_DispatchTable.cpp
  DRLibrary/Wrapper/ZAZezovaEnumConversion.cpp
  # the two legacy controllers' split files: `using C` and `using Op` for
  # their own controller, and file-local constants (kIdle, the command
  # names) that both protocols define alike
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Background.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Binding.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_CardResults.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Commands.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Delivery.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_DeviceResults.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Emv.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Receive.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Results.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController_Timer.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_Amount.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_Binding.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_Commands.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_Delivery.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_DeviceResults.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_EmvResults.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_Receive.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_Send.cpp
  DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController_Timer.cpp
  # `using Op` for the facade delegate's operations, while a batch-mate's
  # `Op` is another delegate's
  DRLibrary/Wrapper/ZAZezovaController_Dispatch.cpp
  Trovix/Core/Reader/TVXCardReaderController_Update.cpp
  # file-local helpers, constants or fixtures that a batch-mate defines with
  # the same name
  DRLibrary_ZAZezovaOTA/ZAZezovaOTAController_Sequencer.cpp  # util(), for another class
  DRLibrary_ZAZezovaOTA/ZAZezovaOTAController_UpdateByHex.cpp  # util(), for another class
  Kindra/KindraMaster.cpp  # lowerCased()
  Nebrik/core-sdk/src/sdk/listener/RestConnectorListener.cpp  # debug()
  Platform/Crypto/RandomSource.cpp  # sharedMutex()
  Platform/Storage/KeyedCoder.cpp  # setError()
  Simulators/SimulatedEmvSale.cpp  # item()
  Simulators/SimulatedPlatformAccounts.cpp  # percentDecoded()
  Simulators/SimulatedPrinter.cpp  # join()
  tests/DRLibrary_ZAZezovaOTA/Encryption/derovOTA_EncryptionTests.cpp  # kK1
  tests/DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_HexHandlerTests.cpp  # Image
  tests/DRLibrary_ZAZezovaOTA/ZAZezovaOTAController_StepTests.cpp  # bytesOf()
  tests/Mobrel/DataObjects/MobrelTxnTests.cpp  # based()
  tests/Mobrel/Requests/MobrelNetworkTransportTests.cpp  # kSessionKey
  tests/Mobrel/Requests/MobrelRDRTransMgrTests.cpp  # kKey
  tests/Mobrel/Utility/MobrelUtilitiesTests.cpp  # bytes()
  tests/Platform/Audio/AlsaScriptedDriverTests.cpp  # the fixture struct Rig
  tests/Platform/Resources/XmlEventReaderTests.cpp  # the fixture struct Recorder
  tests/Platform/Storage/KeyedArchiveMemoryTests.cpp  # kMiB
  tests/Trovix/DEROV/TransactionWorkflowTests.cpp  # enum Step
)
