-- Settings, prompts and one mailbox with its owner for the demo call.
INSERT INTO [config] ([desc], [label], [value]) VALUES
  ('', 'answerphone_timeout', '5'),
  ('', 'answerphone_endtimeout', '3'),
  ('', 'answerphone_maxtime', '60'),
  ('', 'prompt_volume', '100'),
  ('', 'textSystemName', 'TELMORA Demo');
INSERT INTO [prompts] ([label], [text]) VALUES
  ('p_hello', 'Guten Tag.'),
  ('p_ab_announce', 'Bitte sprechen Sie nach dem Signalton.'),
  ('p_thankyou', 'Vielen Dank f' || CAST(X'FC' AS TEXT) || 'r Ihren Anruf.');
INSERT INTO [answer] ([phone_int], [pin], [email], [greeting], [pin_always], [deny_msg]) VALUES
  ('200', '4711', 'anna@example.org', '', '', '');
INSERT INTO [contact] ([userid], [contactid], [gender], [firstname1], [lastname1], [phone_int],
  [email], [away], [visible], [used], [deny_msg]) VALUES
  ('u1', 'c200', 'frau', 'Anna', 'Schmidt', '200', 'anna@example.org', '', '', 'yes', '');
