-- Settings, prompts and one mailbox with its owner for the demo call.
INSERT INTO [config] ([desc], [label], [value]) VALUES
  ('', 'answerphone_timeout', '5'),
  ('', 'answerphone_endtimeout', '3'),
  ('', 'answerphone_maxtime', '60'),
  ('', 'prompt_volume', '100'),
  ('', 'textSystemName', 'TELMORA Demo');
INSERT INTO [prompts] ([label], [text]) VALUES
  ('p_hello_morning', 'Guten Morgen.'),
  ('p_hello', 'Guten Tag.'),
  ('p_hello_evening', 'Guten Abend.'),
  ('p_hello_neutral', 'Hallo.'),
  ('p_ab_thisismailboxofnr', 'Sie sind mit der Mailbox der Rufnummer'),
  ('p_ab_noonehere', 'verbunden. Im Moment ist niemand erreichbar.'),
  ('p_ab_leaveyourmsg', 'Bitte sprechen Sie nach dem Signalton.'),
  ('p_ab_msgbeep', '(Signalton)'),
  ('p_thankyou', 'Vielen Dank f' || CAST(X'FC' AS TEXT) || 'r Ihre Nachricht.'),
  ('p_bye', 'Auf Wiederh' || CAST(X'F6' AS TEXT) || 'ren.');
INSERT INTO [answer] ([phone_int], [pin], [email], [greeting], [pin_always], [deny_msg]) VALUES
  ('200', '4711', 'anna@example.org', '', '', '');
INSERT INTO [contact] ([userid], [contactid], [gender], [firstname1], [lastname1], [phone_int],
  [email], [away], [visible], [used], [deny_msg]) VALUES
  ('u1', 'c200', 'frau', 'Anna', 'Schmidt', '200', 'anna@example.org', '', '', 'yes', '');
