-- The twelve tables the dialogs reach through the host's SQL slots. Date-time
-- columns carry the ORVATIME collation, so that "dd.mm.yyyy hh:mm:ss" texts compare
-- and sort in time order while they are stored and read back as written.
CREATE TABLE [config] ([desc] TEXT, [label] TEXT, [value] TEXT);
CREATE TABLE [config_local] ([userid] TEXT, [contactid] TEXT, [label] TEXT, [value] TEXT);
CREATE TABLE [account] ([userid] TEXT, [account] TEXT, [dbusername] TEXT, [dbpassword] TEXT,
  [allow_ext] TEXT, [allow_mobile] TEXT, [allow_special] TEXT, [allow_abroad] TEXT);
CREATE TABLE [answer] ([phone_int] TEXT, [pin] TEXT, [email] TEXT, [greeting] TEXT,
  [pin_always] TEXT, [deny_msg] TEXT);
CREATE TABLE [mervola] ([phone_remote] TEXT, [phone_last] TEXT, [exec_callback] TEXT,
  [allow_callback] TEXT, [allow_ext] TEXT, [allow_mobile] TEXT, [allow_special] TEXT,
  [allow_abroad] TEXT);
CREATE TABLE [logfile] ([userid] TEXT, [sortid] TEXT, [datetime] TEXT COLLATE ORVATIME,
  [phone_remote] TEXT, [phone_local] TEXT, [called] TEXT, [calledid] TEXT, [result] TEXT,
  [record] TEXT, [played] TEXT, [rec_ext] TEXT);
CREATE TABLE [prompts] ([label] TEXT, [text] TEXT);
CREATE TABLE [soundslike] ([token] TEXT, [trans] TEXT, [rank] INTEGER);
CREATE TABLE [contact] ([userid] TEXT, [contactid] TEXT, [parentid] TEXT, [gender] TEXT,
  [title1] TEXT, [title2] TEXT, [firstname1] TEXT, [firstname2] TEXT, [lastname1] TEXT,
  [lastname2] TEXT, [department] TEXT, [phone_int] TEXT, [phone_ext] TEXT, [phone_fax] TEXT,
  [email] TEXT, [away] TEXT, [visible] TEXT, [used] TEXT, [deny_msg] TEXT);
CREATE TABLE [ad_attributes] ([key] TEXT, [attrib] TEXT);
CREATE TABLE [dorimex] ([userid] TEXT, [sortid] TEXT, [datetime] TEXT COLLATE ORVATIME,
  [client] TEXT, [account] TEXT, [clip] TEXT, [tsid] TEXT, [phone_remote] TEXT, [record] TEXT,
  [status] INTEGER);
CREATE TABLE [sodramel] ([guid] TEXT, [status] INTEGER, [options] INTEGER, [size] INTEGER,
  [numpages] INTEGER, [filename] TEXT, [source] TEXT, [clip] TEXT, [sourcename] TEXT,
  [target] TEXT, [targetname] TEXT, [auth_type] INTEGER, [userid] TEXT, [account] TEXT,
  [email] TEXT, [clientip] TEXT, [clientid] TEXT, [useragent] TEXT, [tsid] TEXT,
  [created] TEXT COLLATE ORVATIME, [changed] TEXT COLLATE ORVATIME,
  [nexttry] TEXT COLLATE ORVATIME, [repeat_count] INTEGER, [repeat_max] INTEGER,
  [repeat_timeout] INTEGER);
